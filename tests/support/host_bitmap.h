// A host's bitmap for tests: a memory DC with a 32-bit DIB section selected, whose pixels the test
// reads and writes straight in memory, as a host reads the bitmap it handed to the plug-in
// (independent of the DC's clipping and drawing state).
#ifndef PVW_TESTS_SUPPORT_HOST_BITMAP_H
#define PVW_TESTS_SUPPORT_HOST_BITMAP_H

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace test_support {

// The header of a 32-bit uncompressed DIB; a negative height makes it top-down, as on Windows.
inline BITMAPINFO DibInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// COLORREF (0x00BBGGRR) of a 32-bit DIB pixel (bytes blue, green, red, unused), and back.
constexpr COLORREF ColorOf(std::uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}
constexpr std::uint32_t PixelOf(COLORREF color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

class HostBitmap {
  public:
    enum RowOrder { TopDown, BottomUp };

    // The pixels are as CreateDIBSection leaves them: zero, black.
    HostBitmap(int width, int height, RowOrder order = TopDown)
        : width_(width), height_(height), order_(order) {
        dc_ = CreateCompatibleDC(nullptr);
        const BITMAPINFO info = DibInfo(width, order == TopDown ? -height : height);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<std::uint32_t*>(bits);
        displaced_ = SelectObject(dc_, bitmap_);
    }
    ~HostBitmap() {
        SelectObject(dc_, displaced_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool valid() const { return dc_ != nullptr && bits_ != nullptr && displaced_ != nullptr; }

    // Each access flushes first: Windows may still hold drawing in its batch when a call returns,
    // and a host must call GdiFlush before it touches the bits itself.
    COLORREF At(int x, int y) const {
        GdiFlush();
        return ColorOf(bits_[Index(x, y)]);
    }
    void Set(int x, int y, COLORREF color) {
        GdiFlush();
        bits_[Index(x, y)] = PixelOf(color);
    }
    void Fill(COLORREF color) {
        if (bits_ == nullptr) return;
        GdiFlush();
        std::fill(bits_, bits_ + static_cast<std::size_t>(width_) * height_, PixelOf(color));
    }

    // The bounding box of the pixels that differ from a colour; empty (right ≤ left) if none.
    RECT BoxOfPixelsNot(COLORREF color) const {
        RECT box{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (At(x, y) == color) continue;
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
        return box;
    }
    int CountPixels(COLORREF color) const {
        int count = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) count += At(x, y) == color ? 1 : 0;
        }
        return count;
    }

  private:
    std::size_t Index(int x, int y) const {
        const int row = order_ == TopDown ? y : height_ - 1 - y;
        return static_cast<std::size_t>(row) * width_ + x;
    }

    int width_;
    int height_;
    RowOrder order_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
};

}  // namespace test_support

#endif  // PVW_TESTS_SUPPORT_HOST_BITMAP_H
