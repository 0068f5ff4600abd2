// A canvas and a font for text tests: a memory DC with a top-down 32-bit DIB section whose pixels
// the test reads straight from memory, and a created font selected into it for the guard's life.
#ifndef PVW_TESTS_PLATFORM_TEXT_SUPPORT_H
#define PVW_TESTS_PLATFORM_TEXT_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace pvw::text::test {

inline LOGFONTW Request(const std::u16string& face, LONG height, BYTE charset = DEFAULT_CHARSET) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = charset;
    face.copy(font.lfFaceName, LF_FACESIZE - 1);
    return font;
}

class Canvas {
  public:
    static constexpr COLORREF kWhite = 0xFFFFFF;

    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        displacedBitmap_ = SelectObject(dc_, bitmap_);
        Fill(kWhite);
    }
    ~Canvas() {
        if (font_ != nullptr) {
            SelectObject(dc_, displacedFont_);
            DeleteObject(font_);
        }
        SelectObject(dc_, displacedBitmap_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool valid() const { return dc_ != nullptr && bits_ != nullptr; }

    // Creates the font and selects it, replacing the one selected before.
    void UseFont(const LOGFONTW& request) {
        HFONT font = CreateFontIndirectW(&request);
        ASSERT_NE(font, nullptr);
        HGDIOBJ displaced = SelectObject(dc_, font);
        if (font_ != nullptr) {
            DeleteObject(font_);
        } else {
            displacedFont_ = displaced;
        }
        font_ = font;
    }

    // COLORREF of a pixel.
    COLORREF At(int x, int y) const {
        const uint32_t pixel = bits_[y * width_ + x];
        return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
    }
    void Fill(COLORREF color) {
        const uint32_t pixel = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = pixel;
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
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    HGDIOBJ displacedBitmap_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ displacedFont_ = nullptr;
};

inline std::u16string TextFace(HDC dc) {
    WCHAR face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(dc, LF_FACESIZE, face);
    return length > 0 ? std::u16string(face) : std::u16string();
}

}  // namespace pvw::text::test

#endif  // PVW_TESTS_PLATFORM_TEXT_SUPPORT_H
