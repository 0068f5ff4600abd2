// Font realization: a LOGFONTW turned into a face at a pixel size, with the cell metrics GDI
// reports and the caches of what is drawn with it (glyph images, shaped strings, composited
// runs). Realized faces are shared by every font that asks for the same face at the same size.
#ifndef PVW_PLATFORM_TEXT_FONT_REALIZATION_H
#define PVW_PLATFORM_TEXT_FONT_REALIZATION_H

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "font_faces.h"
#include "glyph_images.h"
#include "run_images.h"
#include "shaping.h"

namespace pvw::text {

// The cell metrics of a face at a size, in pixels, as TEXTMETRICW reports them.
struct CellMetrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int averageWidth = 0;
    int maximumWidth = 0;
    // The box any glyph of a run can ink, relative to (pen start, cell top) and the run's end:
    // [x + inkLeft, x + width + inkRight) × [y + inkTop, y + inkBottom).
    int inkLeft = 0;
    int inkRight = 0;
    int inkTop = 0;
    int inkBottom = 0;
    // The underline and strikeout as GDI draws them: top rows from the cell top, heights.
    int underlineTop = 0;
    int underlineHeight = 1;
    int strikeoutTop = 0;
    int strikeoutHeight = 1;
};

// The cell of a face's design at a size: em height and width in 1/64 pixel. cellHeight > 0 asks for
// exactly that cell, the rounding going to the descent.
CellMetrics CellMetricsFor(const DesignMetrics& design, uint32_t ppem26, uint32_t width26,
                           int64_t cellHeight);

// A face at a size. Its caches are used under the GDI table lock (see text_lock.h).
class SizedFace : public CellMetrics {
  public:
    SizedFace(FaceSource* source, uint32_t ppem26, uint32_t width26, bool rendered,
              Rasterization rasterization, const CellMetrics& metrics);
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;

    FaceSource* const source;
    const uint32_t ppem26;  // em height in 1/64 pixel
    const uint32_t
        width26;  // em width in 1/64 pixel (differs when lfWidth asks for a narrower font)
    const bool
        rendered;  // false above the largest size drawn: such a font measures but draws nothing
    const Rasterization rasterization;  // how its glyphs become coverage

    const GlyphImage& Glyph(WORD glyph) { return glyphs_.Glyph(glyph); }
    int Advance(WORD glyph) { return glyphs_.Advance(glyph); }
    DrawnGlyph Draw(WORD glyph) { return glyphs_.Draw(glyph); }
    // The width of a glyph run: the sum of advances, per glyph, or null for the glyphs' own.
    int64_t Width(const WORD* glyphs, size_t count, const INT* advances) {
        int64_t width = 0;
        for (size_t i = 0; i < count; ++i) {
            width += advances != nullptr ? advances[i] : Advance(glyphs[i]);
        }
        return width;
    }
    // The shaped run of a string, with its width; valid until 63 other strings have been shaped.
    const ShapedRun& Shape(const WCHAR* text, size_t length);
    // The composited image of a glyph run at the glyphs' own advances; null for runs not worth
    // keeping (long runs, large sizes).
    const RunImage* Run(const WORD* glyphs, size_t count) {
        return runs_.Run(glyphs_, ascent, glyphs, count);
    }
    // The layout of a long glyph run at the glyphs' own advances; null when it is not kept.
    const RunLayout* Layout(const WORD* glyphs, size_t count) {
        return runs_.Layout(glyphs_, glyphs, count);
    }

  private:
    GlyphImages glyphs_;
    ShapedRuns shapes_;
    RunImages runs_;
};

// What a FontObject realizes into on first use: the face at its pixel size and what the request
// resolved to. Immutable after creation except through the SizedFace caches.
class RealizedFont {
  public:
    std::shared_ptr<SizedFace> face;
    std::u16string faceName;
    TEXTMETRICW metrics{};
    BYTE localeCharset = ANSI_CHARSET;  // the user's character set when it was realized
};

// Realizes a logical font. stockFont marks the GDI's stock fonts, whose DEFAULT_CHARSET follows the
// user's locale as the system font does on Windows. Returns null only when no font is installed or
// memory runs out. Caller holds the GDI table lock (not the engine lock).
std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW& request, bool stockFont) noexcept;

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_FONT_REALIZATION_H
