// A small canvas for GDI tests: a memory DC with a top-down 32-bit DIB section selected, whose
// pixels the test reads straight from memory (as a host does), independent of clipping.
#ifndef PVW_TESTS_PLATFORM_GDI_SUPPORT_H
#define PVW_TESTS_PLATFORM_GDI_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace pvw::gdi::test {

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

// COLORREF of a 32-bit DIB pixel (bytes blue, green, red, unused).
inline COLORREF ColorOf(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}
inline uint32_t PixelOf(COLORREF color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

class Canvas {
  public:
    enum RowOrder { TopDown, BottomUp };

    Canvas(int width, int height, COLORREF background = RGB(10, 20, 30), RowOrder order = TopDown)
        : width_(width), height_(height), order_(order) {
        dc_ = CreateCompatibleDC(nullptr);
        const BITMAPINFO info = DibInfo(width, order == TopDown ? -height : height);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        displaced_ = SelectObject(dc_, bitmap_);
        Fill(background);
    }
    ~Canvas() {
        SelectObject(dc_, displaced_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool valid() const { return dc_ != nullptr && bits_ != nullptr && displaced_ != nullptr; }

    COLORREF At(int x, int y) const { return ColorOf(bits_[Index(x, y)] & 0xFFFFFF); }
    void Set(int x, int y, COLORREF color) { bits_[Index(x, y)] = PixelOf(color); }
    void Fill(COLORREF color) {
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = PixelOf(color);
    }

  private:
    int Index(int x, int y) const { return (order_ == TopDown ? y : height_ - 1 - y) * width_ + x; }

    int width_;
    int height_;
    RowOrder order_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
};

// Selects an object for the lifetime of the guard and puts the displaced one back.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), displaced_(SelectObject(dc, object)) {}
    ~Selection() {
        if (displaced_ != nullptr) SelectObject(dc_, displaced_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    HGDIOBJ displaced() const { return displaced_; }

  private:
    HDC dc_;
    HGDIOBJ displaced_;
};

}  // namespace pvw::gdi::test

#endif  // PVW_TESTS_PLATFORM_GDI_SUPPORT_H
