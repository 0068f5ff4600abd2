// The settings list as a hostile host hands it over: any number of nodes, keys and values null,
// empty, shared between nodes, repeated, holding any UTF-16 (a NUL inside a buffer ends the
// string). The map the plug-in builds is held to a plain model of the rules (the first usable node
// of a key decides its value, nodes lacking a key or a value are skipped, strings are copied up to
// their terminator, keys are ordered by unsigned code units), and the loaded plug-in's paint must
// agree: 1 exactly when the model is not empty, the host's bitmap untouched when 0, and the host's
// DC and the live GDI objects as they were.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "plugin/parameters.h"
#include "tests/fuzz/hostile_host.h"
#include "tools/host/host_bitmap.h"
#include "tools/host/plugin_library.h"

namespace {

using fuzz::Check;
using fuzz::GdiCounts;
using fuzz::Text;

// Keys the preview reads, and near misses of them that it must not confuse with them.
const Text kKeys[] = {u"secretnumbering_number",
                      u"secretnumbering_color",
                      u"secretnumbering_density",
                      u"secretnumbering_size",
                      u"documentsize_x",
                      u"documentsize_y",
                      u"orientation",
                      u"Orientation",
                      u"orientation ",
                      u"secretnumbering_numbe",
                      u""};

const WCHAR* PickString(fuzz::InputReader& input, fuzz::HostList& list,
                        std::vector<const WCHAR*>& used, unsigned selector) {
    const WCHAR* text = nullptr;
    switch (selector) {
        case 0:
            return nullptr;
        case 1:
            text = list.String(input.Units(input.Byte()));
            break;
        case 2:
            // The host may point several nodes at one buffer.
            if (used.empty()) return list.String(Text());
            return used[input.Byte() % used.size()];
        default:
            text = list.String(kKeys[input.Byte() % std::size(kKeys)]);
            break;
    }
    used.push_back(text);
    return text;
}

bool UnitOrder(const Text& left, const Text& right) {
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](WCHAR a, WCHAR b) {
            return static_cast<std::uint16_t>(a) < static_cast<std::uint16_t>(b);
        });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("FONTCONFIG_FILE", PVW_CHECK_FONTCONFIG, 0);
    setenv("LANG", "en_US.UTF-8", 0);
    fuzz::Plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    fuzz::HostList list;
    std::vector<const WCHAR*> used;
    while (!input.empty()) {
        const unsigned op = input.Byte();
        const WCHAR* key = PickString(input, list, used, op & 3);
        const WCHAR* value = PickString(input, list, used, (op >> 2) & 3);
        list.Add(key, value);
    }

    // The model: the first usable node of each key, in list order.
    std::vector<std::pair<Text, Text>> model;
    for (const auto* node = list.head(); node != nullptr; node = node->next) {
        if (node->key == nullptr || node->value == nullptr) continue;
        const Text key = fuzz::UpToTerminator(node->key);
        const bool known = std::any_of(model.begin(), model.end(),
                                       [&](const auto& pair) { return pair.first == key; });
        if (!known) model.emplace_back(key, fuzz::UpToTerminator(node->value));
    }

    // The host kit's node and the plug-in's are the same three pointers, declared apart as they
    // are on either side of the library boundary.
    ParameterMap map;
    BuildParameterMap(reinterpret_cast<const ParameterEntry*>(list.head()), map);
    Check(map.size() == model.size(), "one pair per distinct key of a usable node");
    for (const auto& [key, value] : model) {
        const auto found = map.find(key);
        Check(found != map.end(), "every usable key is in the map");
        Check(found->second == value, "the first node of a key decides its value");
    }
    Check(std::is_sorted(map.begin(), map.end(),
                         [](const auto& a, const auto& b) { return UnitOrder(a.first, b.first); }),
          "keys are ordered by unsigned code units");

    // The same list through the loaded plug-in, into a small target.
    const GdiCounts before = GdiCounts::Now();
    {
        pvw::host::HostBitmap host(8, 6);
        host.Fill(0x123456);
        const fuzz::DcState state = fuzz::DcState::Of(host.dc());
        const GdiCounts withHost = GdiCounts::Now();
        {
            const pvw::host::PreviewObject object(fuzz::Plugin());
            const int result = object.Paint(list.list(), host.dc());
            Check(result == (model.empty() ? 0 : 1),
                  "a paint returns 1 exactly when a node is usable");
            if (result == 0) {
                for (int y = 0; y < host.height(); ++y) {
                    for (int x = 0; x < host.width(); ++x) {
                        Check(host.At(x, y) == 0x123456, "a paint that returns 0 draws nothing");
                    }
                }
            }
            Check(fuzz::DcState::Of(host.dc()) == state, "the host's DC keeps its state");
            fuzz::CheckOnlyTheCanvasOutlivesThePaint(withHost, GdiCounts::Now());
        }
        Check(GdiCounts::Now() == withHost, "releasing an object frees its canvas");
    }
    Check(GdiCounts::Now() == before, "the host's own objects are all that came and went");
    return 0;
}
