// Font smoothing: the system's setting (off, standard grey-scale, ClearType), and how a font's
// quality, that setting and the font's gasp table choose how the glyphs of a size are rasterized.
#ifndef PVW_PLATFORM_TEXT_FONT_SMOOTHING_H
#define PVW_PLATFORM_TEXT_FONT_SMOOTHING_H

#include <windows.h>

#include <cstdint>
#include <vector>

namespace pvw::text {

// The desktop's font-smoothing setting. On Linux it comes from PVW_FONT_SMOOTHING (off, standard
// or cleartype), read once per process as Windows reads it once per session; anything else, or
// nothing, is standard.
enum class Smoothing : uint8_t { kOff, kStandard, kClearType };
Smoothing SystemSmoothing();

// The contrast (gamma × 1000) of grey-scale smoothing, as SPI_GETFONTSMOOTHINGCONTRAST reports it.
constexpr UINT kSmoothingContrast = 1400;

// One range of a gasp table: sizes up to maxPpem (inclusive) use flags.
struct GaspRange {
    uint16_t maxPpem = 0;
    uint16_t flags = 0;
};
constexpr uint16_t kGaspGridFit = 0x0001;
constexpr uint16_t kGaspDoGray = 0x0002;

// The flags a gasp table gives a size; a font without the table is hinted and smoothed at every
// size.
uint16_t GaspFlags(const std::vector<GaspRange>& gasp, uint32_t ppem);

// How the glyphs of a face at a size are turned into coverage.
enum class GlyphMode : uint8_t {
    kBiLevel,   // every pixel either inked or not, outlines fully hinted
    kGrey,      // grey-scale smoothing with a few coverage levels
    kSubpixel,  // ClearType: a coverage per colour channel
};
// Outlines are hinted in every mode, also at the sizes whose gasp range asks for smoothing
// without grid-fitting: GDI's documentation of its smoothing says nothing of that flag, and a real
// GDI's grey and sub-pixel glyphs at those sizes (Liberation Sans at 8 pixels and below) are the
// hinted outlines to the pixel, where unhinted ones differ at about half of the inked pixels.
// Bi-level glyphs need the hinting most: without it single-pixel stems drop out.
struct Rasterization {
    GlyphMode mode = GlyphMode::kGrey;

    bool operator==(const Rasterization&) const = default;
};

// What a logical font's lfQuality asks for, with the system setting and the face's gasp table, at
// an em of ppem pixels.
Rasterization RasterizationFor(BYTE quality, Smoothing setting, const std::vector<GaspRange>& gasp,
                               uint32_t ppem);

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_FONT_SMOOTHING_H
