// What the fuzz targets share: the input read from its front, the host's nodes with strings of
// exactly their own size (so that a read past a terminator is caught by AddressSanitizer), the
// state of the host's device context and the live GDI objects compared around each paint, and the
// way a broken rule ends the run.
#ifndef PVW_TESTS_FUZZ_HOSTILE_HOST_H
#define PVW_TESTS_FUZZ_HOSTILE_HOST_H

#include <pvw_diagnostics.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gdi_counts.h"
#include "tools/host/plugin_library.h"
#include "tools/host/settings_list.h"

namespace fuzz {

using test_support::GdiCounts;
using Text = std::basic_string<WCHAR>;

// A broken rule: says which, and aborts so that libFuzzer keeps the input that broke it.
[[noreturn]] inline void Broken(const char* rule) {
    std::fprintf(stderr, "\nbroken: %s\n", rule);
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool holds, const char* rule) {
    if (!holds) Broken(rule);
}

// Reads the input from its front, so that a seed can be written by hand; past the end every read
// gives zero.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return offset_ >= size_; }
    std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    std::uint16_t Unit() {
        const unsigned low = Byte();
        return static_cast<std::uint16_t>(low | (unsigned{Byte()} << 8));
    }
    std::uint32_t Word() {
        const std::uint32_t low = Unit();
        return low | (std::uint32_t{Unit()} << 16);
    }
    // A number from 0 to limit - 1.
    unsigned Below(unsigned limit) { return limit == 0 ? 0 : Unit() % limit; }
    // count code units as they come, NUL and lone surrogates included.
    Text Units(std::size_t count) {
        Text text;
        for (std::size_t i = 0; i < count && !empty(); ++i)
            text.push_back(static_cast<WCHAR>(Unit()));
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// The host's settings list, made with the host kit's list from strings kept here. Each string is
// an allocation of exactly its units and the terminator; a string may hold a NUL before its end,
// as a host's buffer can, and the plug-in must stop there.
class HostList {
  public:
    const WCHAR* String(const Text& units) {
        auto copy = std::make_unique<WCHAR[]>(units.size() + 1);
        std::copy(units.begin(), units.end(), copy.get());
        copy[units.size()] = 0;
        strings_.push_back(std::move(copy));
        return strings_.back().get();
    }
    void Add(const WCHAR* key, const WCHAR* value) { list_.AddUnowned(key, value); }
    const pvw::host::SettingsList& list() const { return list_; }
    const pvw::host::ParameterEntry* head() const { return list_.head(); }

  private:
    std::vector<std::unique_ptr<WCHAR[]>> strings_;
    pvw::host::SettingsList list_;
};

// The plug-in library, loaded once on the fuzzer's thread and kept loaded to the end of the run,
// as a dialog keeps it.
inline const pvw::host::PluginLibrary& Plugin() {
    static const auto* const library = new pvw::host::PluginLibrary(PVW_PLUGIN_PATH);
    return *library;
}

// The host string up to its first NUL, as the plug-in must read it.
inline Text UpToTerminator(const WCHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return Text(text, length);
}

// Everything about a device context that a paint must leave as the host set it.
struct DcState {
    HGDIOBJ pen, brush, font, bitmap;
    COLORREF text, background;
    int backgroundMode;
    UINT align;
    int clipKind;
    RECT clipBox;

    static DcState Of(HDC dc) {
        DcState state{};
        state.pen = GetCurrentObject(dc, OBJ_PEN);
        state.brush = GetCurrentObject(dc, OBJ_BRUSH);
        state.font = GetCurrentObject(dc, OBJ_FONT);
        state.bitmap = GetCurrentObject(dc, OBJ_BITMAP);
        state.text = GetTextColor(dc);
        state.background = GetBkColor(dc);
        state.backgroundMode = GetBkMode(dc);
        state.align = GetTextAlign(dc);
        state.clipKind = GetClipBox(dc, &state.clipBox);
        return state;
    }
    bool operator==(const DcState& other) const {
        return pen == other.pen && brush == other.brush && font == other.font &&
               bitmap == other.bitmap && text == other.text && background == other.background &&
               backgroundMode == other.backgroundMode && align == other.align &&
               clipKind == other.clipKind && clipBox.left == other.clipBox.left &&
               clipBox.top == other.clipBox.top && clipBox.right == other.clipBox.right &&
               clipBox.bottom == other.clipBox.bottom;
    }
};

// base grown by what came between from and to.
inline GdiCounts Grown(const GdiCounts& base, const GdiCounts& from, const GdiCounts& to) {
    return {base.pens + to.pens - from.pens,
            base.brushes + to.brushes - from.brushes,
            base.bitmaps + to.bitmaps - from.bitmaps,
            base.regions + to.regions - from.regions,
            base.fonts + to.fonts - from.fonts,
            base.deviceContexts + to.deviceContexts - from.deviceContexts};
}

// Between paints an object may hold its canvas (one memory DC and one bitmap) and nothing else: a
// pen, brush, region or font still alive after a paint has leaked.
inline void CheckOnlyTheCanvasOutlivesThePaint(const GdiCounts& before, const GdiCounts& after) {
    Check(after.pens == before.pens, "a paint leaves no pen behind");
    Check(after.brushes == before.brushes, "a paint leaves no brush behind");
    Check(after.regions == before.regions, "a paint leaves no region behind");
    Check(after.fonts == before.fonts, "a paint leaves no font behind");
    Check(after.bitmaps <= before.bitmaps + 1, "an object keeps at most one canvas bitmap");
    Check(after.deviceContexts <= before.deviceContexts + 1,
          "an object keeps at most one canvas DC");
}

}  // namespace fuzz

#endif  // PVW_TESTS_FUZZ_HOSTILE_HOST_H
