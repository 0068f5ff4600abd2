// The bitmap a host hands the plug-in to paint into: a 32-bit DIB section selected into a memory
// device context, as a settings dialog prepares one, and its pixels read straight from the
// section's memory (whatever the DC's clipping and drawing state).
#ifndef PVW_TOOLS_HOST_HOST_BITMAP_H
#define PVW_TOOLS_HOST_HOST_BITMAP_H

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tools/host/gdi_owners.h"

namespace pvw::host {

// The header of a 32-bit uncompressed DIB of that width; a negative height makes it top-down (the
// first row in memory is the top one), a positive one bottom-up.
BITMAPINFO DibInfo(int width, int height);

// COLORREF (0x00BBGGRR) of a 32-bit DIB pixel (bytes blue, green, red, unused: 0x00RRGGBB as a
// number), and back.
constexpr COLORREF ColorOf(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}
constexpr uint32_t PixelOf(COLORREF color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// The memory DC, the bitmap or the selection could not be made.
class HostBitmapError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HostBitmap {
  public:
    enum class RowOrder { TopDown, BottomUp };

    // The pixels start as CreateDIBSection leaves them: zero, black. Throws a HostBitmapError when
    // the DC, the bitmap or its selection cannot be made; what was made is given back.
    HostBitmap(int width, int height, RowOrder order = RowOrder::TopDown);
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;

    HDC dc() const { return dc_.get(); }
    HBITMAP bitmap() const { return bitmap_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

    // Row y, counted from the top whatever the row order in memory: width() pixels of bytes blue,
    // green, red, unused. Windows may still hold drawing in its batch when a call returns, so a
    // host calls GdiFlush before it touches the bits itself: each access here does.
    const uint32_t* Row(int y) const;
    uint32_t* Row(int y);

    COLORREF At(int x, int y) const { return ColorOf(Row(y)[x]); }
    void Set(int x, int y, COLORREF color) { Row(y)[x] = PixelOf(color); }
    // Sets every pixel in memory.
    void Fill(COLORREF color);

  private:
    std::size_t RowIndex(int y) const;

    int width_;
    int height_;
    RowOrder order_;
    uint32_t* bits_ = nullptr;
    // Made in this order, given back in reverse: deselect, delete the bitmap, delete the DC.
    OwnedDC dc_;
    OwnedObject<HBITMAP> bitmap_;
    ObjectSelection selection_;
};

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_HOST_BITMAP_H
