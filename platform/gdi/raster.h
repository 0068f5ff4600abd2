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

struct Surface {
    uint32_t* pixels = nullptr;  // 0x00RRGGBB words; row 0 is the top row
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;     // in pixels between rows; negative for bottom-up memory
    bool monochrome = false;  // writes are reduced to black or white

    Rect bounds() const { return Rect{0, 0, width, height}; }
    uint32_t* row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }
};

// Reduces a pixel to what a surface can hold: itself, or black or white on a monochrome surface.
uint32_t StorablePixel(const Surface& surface, uint32_t pixel);

// Fills rect ∩ clip with one pixel value.
void FillRect(const Surface& surface, const Rect& clip, const Rect& rect, uint32_t pixel);

// Copies a width × height block from source (at sourceX, sourceY) to destination (at x, y), clipped
// to both surfaces and to the destination clip. Overlapping source and destination are handled.
void CopyBlock(const Surface& destination, const Rect& clip, int x, int y, int width, int height,
               const Surface& source, int sourceX, int sourceY);

// Block copies between a monochrome and a colour surface, clipped as CopyBlock. Monochrome to
// colour: black source pixels become black, white ones white (GDI passes the destination DC's text
// and background colours). Colour to monochrome: pixels equal to background become white, all
// others black. Source and destination never share memory here (their formats differ).
void CopyMonochromeToColor(const Surface& destination, const Rect& clip, int x, int y, int width,
                           int height, const Surface& source, int sourceX, int sourceY,
                           uint32_t black, uint32_t white);
void CopyColorToMonochrome(const Surface& destination, const Rect& clip, int x, int y, int width,
                           int height, const Surface& source, int sourceX, int sourceY,
                           uint32_t background);

// Blends an 8-bit coverage mask (0 = nothing, 255 = full) in one colour onto the surface, the
// mask's top-left pixel at (x, y), clipped to clip. pitch is the mask's bytes per row. Each channel
// becomes dst + (src − dst)·coverage/255, rounded to nearest: coverage 255 writes src exactly, 0
// leaves dst.
void BlendCoverage(const Surface& surface, const Rect& clip, int x, int y, const uint8_t* mask,
                   int maskWidth, int maskHeight, ptrdiff_t pitch, uint32_t pixel);

}  // namespace pvw::gdi

#endif  // PVW_PLATFORM_GDI_RASTER_H
