// The raster core: a surface of pixels with a stride, a clip rectangle, and a handful of
// operations. Each operation clips its rectangle against the clip once, then runs a tight loop over
// scanlines. Coordinates are 32-bit and may lie anywhere; the operations compute in 64 bits where a
// sum could overflow, so far-away coordinates simply clip to nothing.
#ifndef PVW_PLATFORM_GDI_RASTER_H
#define PVW_PLATFORM_GDI_RASTER_H

#include <cstddef>
#include <cstdint>

namespace pvw::gdi {

// Half-open rectangle: left and top inside, right and bottom outside.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
};

Rect Intersect(const Rect& a, const Rect& b);

// How the pixels of a DIB section other than 32-bit 0x00RRGGBB words are laid out. Rows hold
// bitsPerPixel bits a pixel, the leftmost pixel in the most significant bits of a byte for 1 and 4
// bits, little-endian values for 16 and 32 bits, blue, green, red bytes for 24 bits.
// - 1, 4 and 8 bits index the colour table (paletteSize entries; an index beyond them reads as
//   black). A colour is stored as the nearest entry, by squared distance in RGB, the lowest index
//   among equals.
// - 16 and 32 bits hold red, green and blue in the bit fields of masks. A channel is stored by
//   keeping its top bits (or shifted up into a field wider than 8 bits) and read back by repeating
//   its bits down to 8, so that a full field reads as 255: a 5-bit c reads as (c << 3) | (c >> 2).
// - 24 bits hold the colour exactly.
struct PixelFormat {
    int bitsPerPixel = 32;
    uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};  // red, green, blue
    int shifts[3] = {16, 8, 0};                                   // the lowest bit of each field
    int widths[3] = {8, 8, 8};                                    // the bits of each field
    int paletteSize = 0;
    uint32_t palette[256] = {};  // 0x00RRGGBB words

    // Fills shifts and widths from masks; false unless each mask is one run of 1 to 16 bits within
    // the pixel and no two overlap.
    bool SetMasks(uint32_t red, uint32_t green, uint32_t blue);
    bool SameLayout(const PixelFormat& other) const;
};

// The index of the colour nearest pixel among count 0x00RRGGBB colours (their top byte is not
// looked at), by squared distance in RGB, the lowest index among equals; 0 when there are none.
uint32_t NearestEntry(const uint32_t* colours, int count, uint32_t pixel);

struct Surface {
    uint32_t* pixels = nullptr;  // row 0 is the top row; each row starts on a 32-bit word
    int width = 0;
    int height = 0;
    int stride = 0;           // in 32-bit words between rows; negative for bottom-up memory
    bool monochrome = false;  // writes are reduced to black or white
    // Null for 0x00RRGGBB words, the layout of every bitmap but the DIB sections of other formats.
    const PixelFormat* format = nullptr;

    Rect bounds() const { return Rect{0, 0, width, height}; }
    uint32_t* row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

// Reduces a pixel to what a surface can hold and gives the colour it then reads as: itself on a
// 32-bit surface, black or white on a monochrome one, the nearest table colour or the truncated
// channels of the other formats.
uint32_t StorablePixelOfFormat(const Surface& surface, uint32_t pixel);
inline uint32_t StorablePixel(const Surface& surface, uint32_t pixel) {
    // The 32-bit surface, by far the most common, without a call.
    if (surface.format == nullptr && !surface.monochrome) return pixel & 0x00FFFFFFu;
    return StorablePixelOfFormat(surface, pixel);
}

// One pixel of the surface as a 0x00RRGGBB word, and one pixel written as the surface stores it.
// The point must lie within the surface.
uint32_t ReadPixel(const Surface& surface, int x, int y);
void WritePixel(const Surface& surface, int x, int y, uint32_t pixel);

// Writes count pixels of row y of the surface, from its left edge, into out as format lays them
// out (a row of an image GetDIBits delivers). A surface of that layout gives its stored values as
// they are; any other gives each pixel's colour stored as format stores it.
void ReadRowAs(const Surface& surface, int y, int count, const PixelFormat& format, uint8_t* out);

// Fills rect ∩ clip with one pixel value.
void FillRect(const Surface& surface, const Rect& clip, const Rect& rect, uint32_t pixel);

// Copies a width × height block from source (at sourceX, sourceY) to destination (at x, y), clipped
// to both surfaces and to the destination clip. Overlapping source and destination are handled.
// Surfaces of one layout copy their stored values; between layouts each pixel is read as a colour
// and stored as the destination stores it.
void CopyBlock(const Surface& destination, const Rect& clip, int x, int y, int width, int height,
               const Surface& source, int sourceX, int sourceY);

// Block copies between a monochrome and a colour surface, clipped as CopyBlock. Monochrome to
// colour: black source pixels become black, white ones white (GDI passes the destination DC's text
// and background colours). Colour to monochrome: pixels equal to background become white, all
// others black, comparing the colour as the source stores it. Source and destination never share
// memory here (their formats differ).
void CopyMonochromeToColor(const Surface& destination, const Rect& clip, int x, int y, int width,
                           int height, const Surface& source, int sourceX, int sourceY,
                           uint32_t black, uint32_t white);
void CopyColorToMonochrome(const Surface& destination, const Rect& clip, int x, int y, int width,
                           int height, const Surface& source, int sourceX, int sourceY,
                           uint32_t background);

// A ternary raster operation: its index (bits 16 to 23 of the operation code GDI takes) is a
// boolean function of three bits, the pattern's p, the source's s and the destination's d, whose
// result is bit p·4 + s·2 + d of the index (SRCCOPY is 0xCC, PATCOPY 0xF0, DSTINVERT 0x55). It is
// applied to every bit of a pixel as the destination stores it: to a colour-table index, to a
// 16-bit value with its unused bit, to all 32 bits of a pixel word.
constexpr uint8_t RasterOperationIndex(uint32_t code) { return static_cast<uint8_t>(code >> 16); }
constexpr bool RasterOperationReadsSource(uint8_t index) {
    return (((index >> 2) ^ index) & 0x33u) != 0;
}
constexpr bool RasterOperationReadsPattern(uint8_t index) {
    return (((index >> 4) ^ index) & 0x0Fu) != 0;
}
// Where a raster operation reads its source (surface null when it reads none), and how a source of
// the other kind is converted first, as CopyMonochromeToColor and CopyColorToMonochrome convert.
struct OperationSource {
    const Surface* surface = nullptr;
    int x = 0;
    int y = 0;
    uint32_t black = 0;            // monochrome to colour: the colour black pixels become
    uint32_t white = 0x00FFFFFFu;  // and the colour white pixels become
    uint32_t background = 0;       // colour to monochrome: the colour that becomes white
};

// Applies the raster operation index to the width × height block at (x, y), clipped as CopyBlock
// clips (to the source surface too when the operation reads one). pattern is the brush colour,
// stored as the destination stores it; the source is first converted to the destination's stored
// values as a block copy converts it. Overlapping source and destination are handled. BLACKNESS
// and WHITENESS (indices 0x00 and 0xFF) store black and white as FillRect does, the colours
// Windows documents for them, rather than every bit clear or set.
void RasterBlock(const Surface& destination, const Rect& clip, int64_t x, int64_t y, int width,
                 int height, uint8_t index, uint32_t pattern, const OperationSource& source);

// Blends an 8-bit coverage mask (0 = nothing, 255 = full) in one colour onto the surface, the
// mask's top-left pixel at (x, y), clipped to clip. pitch is the mask's bytes per row. Each channel
// becomes dst + (src − dst)·coverage/255, rounded to nearest: coverage 255 writes src exactly, 0
// leaves dst. On a surface with a PixelFormat each pixel is blended in colour and stored as the
// format stores it. The two kinds of surface have a routine each, so that the 32-bit one, which
// every glyph of the preview takes, stays as tight as it was.
void BlendCoverageOnWords(const Surface& surface, const Rect& clip, int x, int y,
                          const uint8_t* mask, int maskWidth, int maskHeight, ptrdiff_t pitch,
                          uint32_t pixel);
void BlendCoverageOnFormat(const Surface& surface, const Rect& clip, int x, int y,
                           const uint8_t* mask, int maskWidth, int maskHeight, ptrdiff_t pitch,
                           uint32_t pixel);
inline void BlendCoverage(const Surface& surface, const Rect& clip, int x, int y,
                          const uint8_t* mask, int maskWidth, int maskHeight, ptrdiff_t pitch,
                          uint32_t pixel) {
    if (surface.format == nullptr) {
        BlendCoverageOnWords(surface, clip, x, y, mask, maskWidth, maskHeight, pitch, pixel);
    } else {
        BlendCoverageOnFormat(surface, clip, x, y, mask, maskWidth, maskHeight, pitch, pixel);
    }
}

}  // namespace pvw::gdi

#endif  // PVW_PLATFORM_GDI_RASTER_H
