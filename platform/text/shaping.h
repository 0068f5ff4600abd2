// Shaping: text to glyph indices with HarfBuzz, in logical order, as GetCharacterPlacementW gives
// them without reordering, kerning or ligatures; and the per-face cache of shaped strings.
#ifndef PVW_PLATFORM_TEXT_SHAPING_H
#define PVW_PLATFORM_TEXT_SHAPING_H

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_cache.h"
#include "font_faces.h"

namespace pvw::text {

// The result of shaping one string with one face.
struct ShapedRun {
    std::vector<WORD> glyphs;
    std::vector<uint32_t> clusters;  // first code unit of each glyph's cluster
    int64_t width = 0;               // sum of the glyphs' advances, filled in by the face
};

// Shapes text with the face's HarfBuzz font; without HarfBuzz's buffer (memory ran out), one glyph
// per character from the font's Unicode cmap. Leaves width 0. Caller holds the engine lock.
void ShapeText(const FaceSource& source, const WCHAR* text, size_t length, ShapedRun& run);

// The shaped strings of one face at a size.
class ShapedRuns {
  public:
    ShapedRuns();

    // Null when the string is not kept.
    const ShapedRun* Find(std::u16string_view text) {
        return (text.size() > kLongText ? long_ : short_).Find(text);
    }
    // Keeps run for text, which Find did not find; run is left holding whatever was evicted.
    const ShapedRun& Insert(std::u16string_view text, ShapedRun& run) {
        return (text.size() > kLongText ? long_ : short_).Insert(text, run);
    }

  private:
    struct Keys {
        static uint64_t Hash(std::u16string_view text) {
            return HashUnits(text.data(), text.size());
        }
        static bool Same(const std::u16string& kept, std::u16string_view text) {
            return kept.size() == text.size() && SameUnits(kept.data(), text.data(), text.size());
        }
        static std::u16string Make(std::u16string_view text) { return std::u16string(text); }
    };
    using Cache = BoundedCache<std::u16string, ShapedRun, Keys>;
    // The usual strings are a few characters; a long one is kept on its own, so that a host that
    // draws one long text many times shapes it once without long strings taking the short ones'
    // places.
    static constexpr size_t kLongText = 256;
    Cache short_;
    Cache long_;
};

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_SHAPING_H
