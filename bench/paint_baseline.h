// The least a paint of the preview's frame can cost: the fills the plug-in makes (the background
// over the whole image, the shadow, the page with its outline) written straight into memory, and
// the one copy of the finished canvas into the host's pixels. No text, no GDI: a baseline to put
// the plug-in's paint time against, both on memory mapped once and on memory mapped afresh each
// paint as a new bitmap would be.
#ifndef PVW_BENCH_PAINT_BASELINE_H
#define PVW_BENCH_PAINT_BASELINE_H

#include <cstddef>
#include <cstdint>

namespace pvw::bench {

// width × height 32-bit pixels in an anonymous mapping of their own: the kernel hands them out
// zeroed, one page fault per page on first touch, and takes them back on destruction.
class MappedPixels {
  public:
    MappedPixels(int width, int height);
    ~MappedPixels();
    MappedPixels(const MappedPixels&) = delete;
    MappedPixels& operator=(const MappedPixels&) = delete;

    uint32_t* data() const { return pixels_; }
    std::size_t count() const { return count_; }

  private:
    std::size_t count_;
    uint32_t* pixels_;
};

// Fills the background, the shadow and the page into canvas (width × height, top-down, rows of
// width pixels) as GDI's Rectangle with a one-pixel pen draws them: the outline on the rectangle's
// edge pixels, the fill inside; everything clipped to the canvas.
void PaintFrame(uint32_t* canvas, int width, int height);

// One baseline paint: the frame into canvas, then canvas copied into host.
void PaintBaseline(uint32_t* canvas, uint32_t* host, int width, int height);

// One baseline paint on a canvas mapped for it and given back after the copy, as a new bitmap
// costs when nothing reuses memory: a new mapping, and a page fault and a zeroed page for every
// page the fills reach.
void PaintBaselineAfresh(uint32_t* host, int width, int height);

}  // namespace pvw::bench

#endif  // PVW_BENCH_PAINT_BASELINE_H
