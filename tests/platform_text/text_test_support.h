// A canvas and a font for text tests: the shared host bitmap (a memory DC with a top-down 32-bit
// DIB section whose pixels the test reads straight from memory), and a created font selected into
// it for the canvas's life.
#ifndef PVW_TESTS_PLATFORM_TEXT_SUPPORT_H
#define PVW_TESTS_PLATFORM_TEXT_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/host_bitmap.h"
#include "tests/support/wide_text.h"

namespace pvw::text::test {

inline LOGFONTW Request(const std::u16string& face, LONG height, BYTE charset = DEFAULT_CHARSET) {
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = charset;
    face.copy(test_support::Utf16Buffer(font.lfFaceName), LF_FACESIZE - 1);
    return font;
}

// The host bitmap, white, with a font of the test's choosing selected for the canvas's life.
class Canvas : public test_support::HostBitmap {
  public:
    static constexpr COLORREF kWhite = 0xFFFFFF;

    Canvas(int width, int height) : HostBitmap(width, height) { Fill(kWhite); }
    ~Canvas() {
        if (font_ != nullptr) {
            SelectObject(dc(), displacedFont_);
            DeleteObject(font_);
        }
    }

    // Every pixel, row by row, to compare two drawings whole.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) pixels.push_back(At(x, y));
        }
        return pixels;
    }

    // Creates the font and selects it, replacing the one selected before.
    void UseFont(const LOGFONTW& request) {
        HFONT font = CreateFontIndirectW(&request);
        ASSERT_NE(font, nullptr);
        HGDIOBJ displaced = SelectObject(dc(), font);
        if (font_ != nullptr) {
            DeleteObject(font_);
        } else {
            displacedFont_ = displaced;
        }
        font_ = font;
    }

  private:
    HFONT font_ = nullptr;
    HGDIOBJ displacedFont_ = nullptr;
};

inline std::u16string TextFace(HDC dc) {
    WCHAR face[LF_FACESIZE] = {};
    const int length = GetTextFaceW(dc, LF_FACESIZE, face);
    return length > 0 ? test_support::Utf16(face) : std::u16string();
}

}  // namespace pvw::text::test

#endif  // PVW_TESTS_PLATFORM_TEXT_SUPPORT_H
