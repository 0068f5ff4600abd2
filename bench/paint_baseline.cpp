/*
 * Draws the preview's frame with plain memory writes and copies it to the host.
 * PaintBaselineAfresh maps a canvas for PaintBaseline, which has PaintFrame fill it before the
 * copy. Each rectangle is clipped vertically in DrawRectangle and split into row spans, which
 * FillSpan clips horizontally. Rows carry no padding, so offsets and copy size follow from width
 * and height alone.
 */
#include "bench/paint_baseline.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "bench/preview_frame.h"

namespace pvw::bench {

MappedPixels::MappedPixels(int width, int height)
    : count_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)), pixels_(nullptr) {
    // mmap rejects a zero length, so an empty picture still maps room for one pixel; the
    // destructor must compute the same length.
    void* memory = mmap(nullptr, std::max<std::size_t>(count_, 1) * sizeof(uint32_t),
                        PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    pixels_ = static_cast<uint32_t*>(memory);
}

MappedPixels::~MappedPixels() {
    munmap(pixels_, std::max<std::size_t>(count_, 1) * sizeof(uint32_t));
}

namespace {

static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wmemset stores 32-bit pixels");

// The C library's wide fill: whole vectors, and for long spans stores that bypass the cache
// without reading the memory first. The fastest fill at hand, so that the baseline stays a bound.
void FillSpan(uint32_t* row, int width, int from, int to, uint32_t pixel) {
    from = std::max(from, 0);
    to = std::min(to, width);
    // A span wholly outside the row ends up with from >= to; without this test the negative length
    // would turn into a huge size_t.
    if (from < to) {
        std::wmemset(reinterpret_cast<wchar_t*>(row + from), static_cast<wchar_t>(pixel),
                     static_cast<std::size_t>(to - from));
    }
}

void DrawRectangle(uint32_t* canvas, int width, int height, Rect r, uint32_t fill,
                   uint32_t outline) {
    const int top = std::max(r.top, 0);
    const int bottom = std::min(r.bottom, height);
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = canvas + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // Compared with the unclipped edges, so a rectangle cut off by the canvas gets no outline
        // along the cut. With top 1 and bottom 4, rows 1 and 3 are all outline and row 2 has fill
        // between its end pixels.
        if (y == r.top || y == r.bottom - 1) {
            FillSpan(row, width, r.left, r.right, outline);
            continue;
        }
        FillSpan(row, width, r.left, r.left + 1, outline);
        FillSpan(row, width, r.left + 1, r.right - 1, fill);
        FillSpan(row, width, r.right - 1, r.right, outline);
    }
}

}  // namespace

void PaintFrame(uint32_t* canvas, int width, int height) {
    const Rect page = PageRect(width, height);
    // Later rectangles overwrite earlier ones, so the page must come last to cover the shadow
    // where they overlap.
    DrawRectangle(canvas, width, height, {0, 0, width, height}, kBackgroundPixel, kBackgroundPixel);
    DrawRectangle(canvas, width, height, ShadowRect(page), kShadowPixel, kShadowPixel);
    DrawRectangle(canvas, width, height, page, kPageFillPixel, kPageOutlinePixel);
}

void PaintBaseline(uint32_t* canvas, uint32_t* host, int width, int height) {
    PaintFrame(canvas, width, height);
    std::memcpy(
        host, canvas,
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(uint32_t));
}

void PaintBaselineAfresh(uint32_t* host, int width, int height) {
    const MappedPixels canvas(width, height);
    PaintBaseline(canvas.data(), host, width, height);
}

}  // namespace pvw::bench
