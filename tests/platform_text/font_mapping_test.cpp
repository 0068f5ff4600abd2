// The font mapper (CreateFontIndirectW, realized on first use), heights, and the text state
// queries GetTextFaceW, GetTextCharset and GetTextMetricsW.
#include <climits>

#include "tests/support/environment.h"
#include "tests/support/windows_differences.h"
#include "text_test_support.h"

namespace pvw::text::test {
namespace {

TEST(FontMapping, FindsInstalledFacesAndSubstitutesMissingOnes) {
    PVW_SKIP_UNDER_WINE(
        "Wine's font substitutes are its own configuration (Times New Roman is not Liberation "
        "Serif there)");
    struct Case {
        std::u16string face;
        BYTE charset;
        std::u16string expectedFace;
        int expectedCharset;
    };
    const Case cases[] = {
        {u"Liberation Sans", ANSI_CHARSET, u"Liberation Sans", ANSI_CHARSET},
        {u"LIBERATION MONO", DEFAULT_CHARSET, u"Liberation Mono", ANSI_CHARSET},
        {u"Arial", ANSI_CHARSET, u"Liberation Sans", ANSI_CHARSET},
        {u"Arial", RUSSIAN_CHARSET, u"Liberation Sans", RUSSIAN_CHARSET},
        {u"Times New Roman", DEFAULT_CHARSET, u"Liberation Serif", ANSI_CHARSET},
        {u"Courier New", ANSI_CHARSET, u"Liberation Mono", ANSI_CHARSET},
        // What the preview asks for on a Japanese system: the face with the character set its
        // catalog found (none here, so ANSI), or Shift-JIS.
        {u"ＭＳ Ｐゴシック", ANSI_CHARSET, u"IPAPGothic", ANSI_CHARSET},
        {u"ＭＳ Ｐゴシック", SHIFTJIS_CHARSET, u"IPAPGothic", SHIFTJIS_CHARSET},
        {u"MS PGothic", DEFAULT_CHARSET, u"IPAPGothic", ANSI_CHARSET},
        {u"ＭＳ ゴシック", SHIFTJIS_CHARSET, u"IPAGothic", SHIFTJIS_CHARSET},
        // A localized family name is a name of the family.
        {u"IPA Pゴシック", SHIFTJIS_CHARSET, u"IPAPGothic", SHIFTJIS_CHARSET},
        // IPAPGothic has no Cyrillic code page: the character set outweighs the name.
        {u"IPAPGothic", RUSSIAN_CHARSET, u"", RUSSIAN_CHARSET},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.face.begin(), test.face.end()) + " charset " +
                     std::to_string(test.charset));
        Canvas canvas(4, 4);
        canvas.UseFont(Request(test.face, -12, test.charset));
        if (!test.expectedFace.empty()) {
            EXPECT_EQ(TextFace(canvas.dc()), test.expectedFace);
        }
        EXPECT_EQ(GetTextCharset(canvas.dc()), test.expectedCharset);
    }
}

TEST(FontMapping, AFaceNobodyHasGetsAFontOfTheCharacterSet) {
    Canvas canvas(4, 4);
    canvas.UseFont(Request(u"No Such Face", -12, SHIFTJIS_CHARSET));
    EXPECT_EQ(TextFace(canvas.dc()).substr(0, 3), u"IPA");
    EXPECT_EQ(GetTextCharset(canvas.dc()), SHIFTJIS_CHARSET);

    canvas.UseFont(Request(u"", -12, ANSI_CHARSET));
    EXPECT_FALSE(TextFace(canvas.dc()).empty());
    EXPECT_EQ(GetTextCharset(canvas.dc()), ANSI_CHARSET);
}

TEST(FontMapping, ForAFaceNotInstalledTheCharacterSetOutweighsFontconfigsMatch) {
    // fontconfig goes by its languages and credits the IPA gothics with Russian and Polish text,
    // which their code pages do not claim; the Liberation fonts have both character sets.
    struct Case {
        std::u16string face;
        BYTE charset;
        std::u16string expectedFace;  // the start of the face name
        int expectedCharset;
        bool pinnedFontsOnly = false;
    };
    const Case cases[] = {
        {u"No Such Face", RUSSIAN_CHARSET, u"Liberation", RUSSIAN_CHARSET},
        {u"No Such Face", EASTEUROPE_CHARSET, u"Liberation", EASTEUROPE_CHARSET},
        {u"", RUSSIAN_CHARSET, u"Liberation", RUSSIAN_CHARSET},
        // A Windows face none of whose replacements is installed.
        {u"Gulim", RUSSIAN_CHARSET, u"Liberation", RUSSIAN_CHARSET},
        // No pinned family has Arabic: fontconfig's match for the name (it ignores spaces)
        // stands, in its first character set.
        {u"LiberationSerif", ARABIC_CHARSET, u"Liberation Serif", ANSI_CHARSET, true},
    };
    for (const Case& test : cases) {
        // Windows has fonts of its own beside the pinned ones, Arabic ones among them.
        if (test.pinnedFontsOnly && test_support::OnWindows()) continue;
        SCOPED_TRACE(std::string(test.face.begin(), test.face.end()) + " charset " +
                     std::to_string(test.charset));
        Canvas canvas(4, 4);
        canvas.UseFont(Request(test.face, -12, test.charset));
        EXPECT_EQ(TextFace(canvas.dc()).substr(0, test.expectedFace.size()), test.expectedFace);
        EXPECT_EQ(GetTextCharset(canvas.dc()), test.expectedCharset);
    }
}

TEST(FontMapping, GetTextFaceReportsLengthsAsWindowsDoes) {
    Canvas canvas(4, 4);
    canvas.UseFont(Request(u"Arial", -12));
    EXPECT_EQ(GetTextFaceW(canvas.dc(), 0, nullptr), 16);  // "Liberation Sans" and its zero
    WCHAR shortBuffer[5] = {u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetTextFaceW(canvas.dc(), 5, shortBuffer), 5);
    EXPECT_EQ(test_support::Utf16(shortBuffer), u"Libe");
    EXPECT_EQ(GetTextFaceW(reinterpret_cast<HDC>(uintptr_t{0x5151}), 5, shortBuffer), 0);
}

TEST(ScreenCharset, FollowsTheUserLocale) {
    PVW_SKIP_ON_WINDOWS(
        "the layer reads the user's locale from LC_ALL and LANG; Windows from its own settings");
    struct Case {
        const char* locale;
        int charset;
    };
    const Case cases[] = {{"ja_JP.UTF-8", SHIFTJIS_CHARSET},
                          {"de_DE.UTF-8", ANSI_CHARSET},
                          {"en_US.UTF-8", ANSI_CHARSET}};
    test_support::ScopedEnvironment locale("LC_ALL", nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.locale);
        locale.Set(test.locale);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetTextCharset(screen), test.charset);
        ReleaseDC(nullptr, screen);
    }
}

TEST(FontHeights, NegativeAsksForTheEmAndPositiveForTheCell) {
    PVW_SKIP_UNDER_WINE("Wine rounds an em of 7 pixels of Liberation Sans to 6");
    struct Case {
        LONG height;
        LONG expectedEm;    // tmHeight − tmInternalLeading; 0: not checked
        LONG expectedCell;  // tmHeight; 0: not checked
    };
    const Case cases[] = {{-1, 1, 0},  {-7, 7, 0},  {-20, 20, 0},  {-100, 100, 0}, {1, 0, 1},
                          {10, 0, 10}, {20, 0, 20}, {100, 0, 100}, {0, 0, 16}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.height);
        Canvas canvas(4, 4);
        canvas.UseFont(Request(u"Liberation Sans", test.height));
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        if (test.expectedEm != 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, test.expectedEm);
        }
        if (test.expectedCell != 0) {
            EXPECT_EQ(tm.tmHeight, test.expectedCell);
        }
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    }
}

TEST(FontHeights, TheEmHeightIsTheInkOfTheGlyphs) {
    // Liberation Sans's capitals stand 1409/2048 of the em: 68.8 pixels at an em of 100.
    Canvas canvas(200, 160);
    canvas.UseFont(Request(u"Liberation Sans", -100));
    SetBkMode(canvas.dc(), TRANSPARENT);
    ASSERT_TRUE(TextOutW(canvas.dc(), 10, 10, u"H", 1));
    const RECT ink = canvas.BoxOfPixelsNot(Canvas::kWhite);
    EXPECT_GE(ink.bottom - ink.top, 67);
    EXPECT_LE(ink.bottom - ink.top, 71);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    // The baseline lies tmAscent below the top of the cell.
    EXPECT_NEAR(ink.bottom, 10 + tm.tmAscent, 1);
}

TEST(FontHeights, HeightsThatCannotBeDrawnAreSafe) {
    const LONG heights[] = {INT_MIN, INT_MIN + 1, INT_MAX, -1000000, 1000000, -20000};
    for (LONG height : heights) {
        SCOPED_TRACE(height);
        Canvas canvas(64, 64);
        canvas.UseFont(Request(u"Liberation Sans", height));
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_GT(tm.tmHeight, 0);
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"1234567", 7, &extent));
        EXPECT_GT(extent.cx, 0);
        EXPECT_EQ(extent.cy, tm.tmHeight);
        SetBkMode(canvas.dc(), TRANSPARENT);
        EXPECT_TRUE(TextOutW(canvas.dc(), 0, 0, u"1234567", 7));
        EXPECT_TRUE(TextOutW(canvas.dc(), -extent.cx / 2, -tm.tmAscent, u"1234567", 7));
    }
}

TEST(TextState, FailsOnBadHandlesAndArguments) {
    HDC bad = reinterpret_cast<HDC>(uintptr_t{0x4242});
    TEXTMETRICW tm{};
    EXPECT_FALSE(GetTextMetricsW(bad, &tm));
    EXPECT_EQ(GetTextCharset(bad), DEFAULT_CHARSET);
    Canvas canvas(4, 4);
    PVW_SKIP_UNDER_WINE("Wine's GetTextMetricsW faults on a null record");
    EXPECT_FALSE(GetTextMetricsW(canvas.dc(), nullptr));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

}  // namespace
}  // namespace pvw::text::test
