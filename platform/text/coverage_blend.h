// Blending glyph coverage into a surface the way each smoothing mode draws: bi-level and
// unsmoothed masks straight, grey-scale and sub-pixel smoothing in a gamma-corrected blend, so
// that a half-covered pixel of dark text on a light ground looks as dark as its coverage says.
#ifndef PVW_PLATFORM_TEXT_COVERAGE_BLEND_H
#define PVW_PLATFORM_TEXT_COVERAGE_BLEND_H

#include <cstddef>
#include <cstdint>

#include "font_smoothing.h"
#include "gdi/raster.h"

namespace pvw::text {

// The gamma grey-scale smoothing blends with, measured on a real GDI: white text on black draws
// level l of the 16 levels below as 255 · (l / 16)^(1 / gamma), truncated (1/0.43, about 2.33).
constexpr double kGreyGamma = 1 / 0.43;

// The coverage levels of grey-scale smoothing: FreeType's 256 levels brought to 0–16 sixteenths,
// the lowest non-zero level drawing nothing, as GDI draws it. A byte of coverage in 0–255.
uint8_t GreyLevel(uint8_t coverage);

// Blends a width × rows coverage mask (pitch bytes apart, one byte a pixel, or three for
// sub-pixel coverage: red, green, blue) at (x, y) into surface ∩ clip in the given colour (a
// 0x00RRGGBB pixel), as mode draws it.
void BlendGlyphCoverage(const gdi::Surface& surface, const gdi::Rect& clip, int64_t x, int64_t y,
                        const uint8_t* mask, int width, int rows, ptrdiff_t pitch, GlyphMode mode,
                        uint32_t pixel);

// The same blend done times times over, as drawing one glyph that often at one place does: the
// glyphs a font lacks stack up at one pen position when its fallback glyph has no advance. A blend
// turns a pixel's value into one that depends only on that value, the mask and the colour, so a
// pixel that one more blend leaves as it is stays so: each pixel is blended again only while it
// still changes, at most times times in all.
void BlendGlyphCoverageRepeated(const gdi::Surface& surface, const gdi::Rect& clip, int64_t x,
                                int64_t y, const uint8_t* mask, int width, int rows,
                                ptrdiff_t pitch, GlyphMode mode, uint32_t pixel, uint64_t times);

// One pixel of a glyph's coverage, at (column, row) from a mask's corner.
struct CoveragePixel {
    int column = 0;
    int row = 0;
    uint8_t coverage[3] = {};  // one byte used unless sub-pixel: red, green, blue
};

// Blends count single pixels of coverage, each at (x + column, y + row), in their order, into
// surface ∩ clip, as BlendGlyphCoverage blends a mask: a pixel listed twice is blended twice.
void BlendCoveragePixels(const gdi::Surface& surface, const gdi::Rect& clip, int64_t x, int64_t y,
                         const CoveragePixel* pixels, size_t count, GlyphMode mode, uint32_t pixel);

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_COVERAGE_BLEND_H
