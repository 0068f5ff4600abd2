/*
 * Owns a block of 32-bit pixels that GDI draws into and the program reads as plain memory. The
 * constructor makes the device context, then the bitmap, then selects one into the other, undoing
 * the finished steps before it throws. Drawing goes through the context but Row reads the memory
 * directly, so GDI's queued work must be flushed in between.
 */
#include "tools/render/host_canvas.h"

#include <string>

#include "tools/render/render_error.h"

namespace pvw::render {

HostCanvas::HostCanvas(int width, int height) : width_(width), height_(height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) {
        throw RenderError(ExitStatus::HostFailure, "cannot create a memory device context");
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down, the first row in memory is the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr || bits == nullptr) {
        // The destructor does not run when a constructor throws, so each failure path frees what
        // exists so far.
        DeleteDC(dc_);
        throw RenderError(ExitStatus::HostFailure, "cannot create a " + size + " bitmap");
    }
    bits_ = static_cast<uint32_t*>(bits);
    // The object the context held before is kept, because the destructor must select it again to
    // free the bitmap.
    displaced_ = SelectObject(dc_, bitmap_);
    if (displaced_ == nullptr || displaced_ == HGDI_ERROR) {
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        throw RenderError(ExitStatus::HostFailure, "cannot select the " + size + " bitmap");
    }
}

HostCanvas::~HostCanvas() {
    // Deselect before deleting: a bitmap still selected into a DC must not be deleted.
    SelectObject(dc_, displaced_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

// If the pen or the brush cannot be made, the pixels stay as they were and no error is reported.
void HostCanvas::Fill(COLORREF color) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HBRUSH brush = CreateSolidBrush(color);
    if (pen != nullptr && brush != nullptr) {
        HGDIOBJ oldPen = SelectObject(dc_, pen);
        HGDIOBJ oldBrush = SelectObject(dc_, brush);
        // Rectangle leaves out its right and bottom edges: this covers every pixel.
        Rectangle(dc_, 0, 0, width_, height_);
        SelectObject(dc_, oldBrush);
        SelectObject(dc_, oldPen);
    }
    if (brush != nullptr) DeleteObject(brush);
    if (pen != nullptr) DeleteObject(pen);
}

// y must lie in 0 to height() - 1. Rows of 32-bit pixels need no padding: at width 300, row 2
// starts 600 pixels in.
const uint32_t* HostCanvas::Row(int y) const {
    GdiFlush();
    return bits_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
}

}  // namespace pvw::render
