/*
 * Makes a 32-bit bitmap that GDI draws into through a memory DC while the host reads and writes
 * the same pixels through a pointer. The constructor makes the DC, the bitmap and the selection in
 * turn. Later access by row goes through RowIndex, which hides the row order.
 */
#include "tools/host/host_bitmap.h"

#include <algorithm>

namespace pvw::host {

BITMAPINFO DibInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

HostBitmap::HostBitmap(int width, int height, RowOrder order)
    : width_(width), height_(height), order_(order) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    dc_ = OwnedDC(CreateCompatibleDC(nullptr));
    if (!dc_) throw HostBitmapError("cannot create a memory device context");
    const BITMAPINFO info = DibInfo(width, order == RowOrder::TopDown ? -height : height);
    void* bits = nullptr;
    bitmap_ =
        OwnedObject<HBITMAP>(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The destructor does not run when the constructor throws, but members already built are
    // destroyed, so the DC is still given back.
    if (!bitmap_ || bits == nullptr) throw HostBitmapError("cannot create a " + size + " bitmap");
    bits_ = static_cast<uint32_t*>(bits);
    selection_ = ObjectSelection(dc_.get(), bitmap_.get());
    if (!selection_) throw HostBitmapError("cannot select the " + size + " bitmap");
}

// Bottom-up with width 10 and height 4, y = 0 is memory row 3 and index 30. y must lie in 0 to
// height - 1; 32-bit rows need no padding.
std::size_t HostBitmap::RowIndex(int y) const {
    const int row = order_ == RowOrder::TopDown ? y : height_ - 1 - y;
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
}

const uint32_t* HostBitmap::Row(int y) const {
    GdiFlush();
    return bits_ + RowIndex(y);
}

uint32_t* HostBitmap::Row(int y) {
    GdiFlush();
    return bits_ + RowIndex(y);
}

void HostBitmap::Fill(COLORREF color) {
    GdiFlush();
    std::fill(bits_, bits_ + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              PixelOf(color));
}

}  // namespace pvw::host
