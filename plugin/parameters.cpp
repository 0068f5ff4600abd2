#include "plugin/parameters.h"

#include <utility>

namespace {

// Past the number of distinct keys a host could mean to send, only the keys the preview reads are
// still stored: an ordered map fed a million keys in random order spends seconds on cache misses,
// and the dialog's UI thread waits for it.
bool IsPreviewKey(const WideString& key) noexcept {
    for (const WCHAR* known : PreviewKeys) {
        if (key == known) return true;
    }
    return false;
}

// Copies a NUL-terminated string of the host. The length is found with a plain loop rather than
// std::char_traits, whose comparisons are noexcept: a string running into unreadable memory raises
// a fault that must reach the handler below as an exception, not terminate the host.
WideString ReadHostString(const WCHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return WideString(text, length);
}

}  // namespace

void BuildParameterMap(const ParameterEntry* head, ParameterMap& map) noexcept {
    try {
        for (const ParameterEntry* node = head; node != nullptr; node = node->next) {
            if (node->key == nullptr || node->value == nullptr) continue;
            WideString key = ReadHostString(node->key);
            WideString value = ReadHostString(node->value);
            // A key already present keeps the value of its first node: the later pair is dropped
            // before a map node is made for it.
            if (map.size() >= SettingsStoredWhole && !IsPreviewKey(key)) continue;
            const auto place = map.lower_bound(key);
            if (place != map.end() && !map.key_comp()(key, place->first)) continue;
            map.emplace_hint(place, std::move(key), std::move(value));
        }
    } catch (...) {
        // Out of memory (or a fault translated into an exception): keep what was read so far.
    }
}
