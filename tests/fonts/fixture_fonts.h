// The fixture fonts beside the pinned ones, for the scope of a test: faces named "Arial" and
// "ＭＳ Ｐゴシック" (in Japanese) that the font catalog finds by their full names, a font whose
// glyphs overhang their cells far on every side, and one whose every glyph index has an advance.
// A test that asks for the East Asian set gets, beside those, a face offered in the Simplified
// Chinese, Korean and Traditional Chinese character sets, which no other installed face offers.
// The test target calls pvw_use_fixture_fonts() in its CMakeLists.txt.
#ifndef PVW_TESTS_FONTS_FIXTURE_FONTS_H
#define PVW_TESTS_FONTS_FIXTURE_FONTS_H

#include <windows.h>

#include <optional>

#include "tests/support/environment.h"

namespace test_fonts {

// Family names of the fixture fonts that tests select directly.
inline constexpr const char16_t* kOverhangFamily = u"Overhang Fixture";
inline constexpr const char16_t* kEveryGlyphFamily = u"Every Glyph Fixture";
inline constexpr const char16_t* kEastAsianFamily = u"East Asian Fixture";

// The font configurations a test can switch to.
inline constexpr const char* kFixtureSet = PVW_FIXTURE_FONTCONFIG;
inline constexpr const char* kEastAsianSet = PVW_EAST_ASIAN_FONTCONFIG;

class FixtureFonts {
  public:
    explicit FixtureFonts(const char* set = kFixtureSet) {
        configuration_.emplace("FONTCONFIG_FILE", set);
        NoticeFontChange();
    }
    ~FixtureFonts() {
        configuration_.reset();
        NoticeFontChange();
    }
    FixtureFonts(const FixtureFonts&) = delete;
    FixtureFonts& operator=(const FixtureFonts&) = delete;

  private:
    // Like an application that has installed fonts, the layer sees the other set from the next
    // enumeration on; fonts created after it are mapped in that set.
    static void NoticeFontChange() {
        HDC screen = GetDC(nullptr);
        LOGFONTW any = {};
        any.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExW(
            screen, &any,
            [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) -> int { return 0; }, 0, 0);
        ReleaseDC(nullptr, screen);
    }

    std::optional<test_support::ScopedEnvironment> configuration_;
};

}  // namespace test_fonts

#endif  // PVW_TESTS_FONTS_FIXTURE_FONTS_H
