// The character set a user's screen font realizes in, by the user's locale, with a face installed
// that offers the Korean and Chinese character sets. The system font asks for no character set of
// its own: like Windows, it takes the one of the locale's default code page (949 Korean, 936
// Simplified Chinese, 950 Traditional Chinese, 932 Japanese) when an installed face offers it, and
// so does a font created with DEFAULT_CHARSET whose face offers it; otherwise the face's first.
#include "tests/fonts/fixture_fonts.h"
#include "tests/support/environment.h"
#include "text_test_support.h"

namespace pvw::text::test {
namespace {

TEST(ScreenCharset, IsTheCharacterSetOfTheUserLocalesCodePage) {
    struct Case {
        const char* locale;
        int screenCharset;
        std::u16string screenFace;
        int eastAsianFaceCharset;  // of "East Asian Fixture" asked for with DEFAULT_CHARSET
    };
    const Case cases[] = {
        {"ko_KR.UTF-8", HANGUL_CHARSET, test_fonts::kEastAsianFamily, HANGUL_CHARSET},
        {"zh_CN.UTF-8", GB2312_CHARSET, test_fonts::kEastAsianFamily, GB2312_CHARSET},
        {"zh_SG.UTF-8", GB2312_CHARSET, test_fonts::kEastAsianFamily, GB2312_CHARSET},
        {"zh_TW.UTF-8", CHINESEBIG5_CHARSET, test_fonts::kEastAsianFamily, CHINESEBIG5_CHARSET},
        {"zh_HK.UTF-8", CHINESEBIG5_CHARSET, test_fonts::kEastAsianFamily, CHINESEBIG5_CHARSET},
        {"zh_MO.UTF-8", CHINESEBIG5_CHARSET, test_fonts::kEastAsianFamily, CHINESEBIG5_CHARSET},
        // The East Asian face has no Japanese code page: its first character set, Western.
        {"ja_JP.UTF-8", SHIFTJIS_CHARSET, u"", ANSI_CHARSET},
        {"en_US.UTF-8", ANSI_CHARSET, u"Liberation Sans", ANSI_CHARSET},
    };
    test_fonts::FixtureFonts fonts(test_fonts::kEastAsianSet);
    test_support::ScopedEnvironment locale("LC_ALL", nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.locale);
        locale.Set(test.locale);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetTextCharset(screen), test.screenCharset);
        if (!test.screenFace.empty()) {
            EXPECT_EQ(TextFace(screen), test.screenFace);
        }
        ReleaseDC(nullptr, screen);

        Canvas canvas(4, 4);
        canvas.UseFont(Request(test_fonts::kEastAsianFamily, -12, DEFAULT_CHARSET));
        EXPECT_EQ(TextFace(canvas.dc()), test_fonts::kEastAsianFamily);
        EXPECT_EQ(GetTextCharset(canvas.dc()), test.eastAsianFaceCharset);
    }
}

}  // namespace
}  // namespace pvw::text::test
