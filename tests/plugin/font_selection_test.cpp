// The number font: height arithmetic, the character-set choice of the catalog, the enumeration
// callback's filter, the face chosen by the user interface language, and the character set that
// the installed fonts give it.
#include "preview/text/font_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "plugin_test_support.h"
#include "tests/fonts/fixture_fonts.h"

namespace {

using plugin_test::ScopedEnvironment;

struct HeightCase {
    LONG top;
    LONG bottom;
    LONG paperHeight;
    std::int32_t size;
    int dpi;
    std::int32_t expected;
};

void PrintTo(const HeightCase& c, std::ostream* out) {
    *out << "page " << c.top << ".." << c.bottom << " paper " << c.paperHeight << " size " << c.size
         << " dpi " << c.dpi;
}

class FontHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(FontHeight, ScalesTheSizeByPageOverPaperHeight) {
    const HeightCase& c = GetParam();
    const RECT page = {10, c.top, 100, c.bottom};
    EXPECT_EQ(ComputeFontHeight(page, c.paperHeight, c.size, c.dpi), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Heights, FontHeight,
    ::testing::Values(HeightCase{10, 180, 11693, 70, 96, -1},    // -1.42...
                      HeightCase{10, 1710, 11693, 70, 96, -14},  // -14.24...
                      HeightCase{10, 60, 11693, 50, 96, -1},     // truncates to 0, which becomes -1
                      HeightCase{0, 1000, 11000, 70, 96,
                                 -8},  // dpi cancels out, apart from q's truncation
                      HeightCase{0, 1000, 11000, 70, 120, -8},
                      HeightCase{180, 10, 11693, 70, 96, 1},  // bottom above top
                      // A zero divisor: the quotient is infinite or undefined.
                      HeightCase{10, 180, 99, 70, 96, INT_MIN},
                      HeightCase{10, 180, -99, 70, 96, INT_MIN},
                      HeightCase{10, 180, 11693, 70, 0, INT_MIN},
                      // Differences and products beyond 32 bits are formed in 64.
                      HeightCase{INT_MIN, INT_MAX, 16533, 90, 96, -32537631},
                      HeightCase{0, 1000, INT_MAX, 70, INT_MAX, -1},
                      // Heights outside the 32-bit range, either sign.
                      HeightCase{0, 1000, 100, INT_MAX, INT_MAX, INT_MIN},
                      HeightCase{1000, 0, 100, INT_MAX, INT_MAX, INT_MIN}));

struct CharsetCase {
    const char* name;
    bool valid;
    std::vector<FontEntry> entries;
    BYTE screenCharset;
    BYTE expected;
};

void PrintTo(const CharsetCase& c, std::ostream* out) { *out << c.name; }

class CatalogCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CatalogCharset, PrefersTheScreenThenAnsiThenTheFirstOffered) {
    const CharsetCase& c = GetParam();
    FontCatalog catalog;
    catalog.valid = c.valid;
    catalog.entries = c.entries;
    catalog.screenCharset = c.screenCharset;
    EXPECT_EQ(catalog.GetCharset(u"Arial"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CatalogCharset,
    ::testing::Values(
        CharsetCase{"screen_offered",
                    true,
                    {{u"Arial", u"Arial", 238}, {u"Arial", u"Arial", 0}, {u"Arial", u"Arial", 204}},
                    204,
                    204},
        CharsetCase{"ansi_when_screen_not_offered",
                    true,
                    {{u"Arial", u"Arial", 238}, {u"Arial", u"Arial", 0}, {u"Arial", u"Arial", 204}},
                    128,
                    0},
        CharsetCase{
            "first_offered",
            true,
            {{u"Other", u"Other", 161}, {u"Arial", u"Arial", 238}, {u"Arial", u"Arial", 204}},
            0,
            238},
        // The full name decides, exactly; the face name does not count.
        CharsetCase{"face_name_only", true, {{u"Arial Bold", u"Arial", 204}}, 204, 0},
        CharsetCase{"case_differs", true, {{u"arial", u"arial", 204}}, 204, 0},
        CharsetCase{"no_entries", true, {}, 204, 0},
        CharsetCase{"not_loaded", false, {{u"Arial", u"Arial", 204}}, 204, 0}),
    [](const ::testing::TestParamInfo<CharsetCase>& param) { return param.param.name; });

ENUMLOGFONTEXW EnumRecord(const char16_t* fullName, const char16_t* faceName, BYTE charset) {
    ENUMLOGFONTEXW record = {};
    std::char_traits<char16_t>::copy(record.elfFullName, fullName,
                                     std::char_traits<char16_t>::length(fullName) + 1);
    std::char_traits<char16_t>::copy(record.elfLogFont.lfFaceName, faceName,
                                     std::char_traits<char16_t>::length(faceName) + 1);
    record.elfLogFont.lfCharSet = charset;
    return record;
}

TEST(CollectFont, RecordsExactlyTheTrueTypeFontsAndAlwaysContinues) {
    FontCatalog catalog;
    const ENUMLOGFONTEXW arial = EnumRecord(u"Arial Bold", u"Arial", 238);
    const auto* font = &arial.elfLogFont;
    const auto value = reinterpret_cast<LPARAM>(&catalog);
    for (const DWORD type : {DWORD{RASTER_FONTTYPE}, DWORD{DEVICE_FONTTYPE}, DWORD{6}, DWORD{0}}) {
        EXPECT_EQ(CollectFont(font, nullptr, type, value), 1);
    }
    EXPECT_EQ(CollectFont(nullptr, nullptr, TRUETYPE_FONTTYPE, value), 1);
    EXPECT_EQ(CollectFont(font, nullptr, TRUETYPE_FONTTYPE, 0), 1);
    EXPECT_TRUE(catalog.entries.empty());

    EXPECT_EQ(CollectFont(font, nullptr, TRUETYPE_FONTTYPE, value), 1);
    EXPECT_EQ(CollectFont(font, nullptr, TRUETYPE_FONTTYPE, value), 1);  // duplicates are kept
    ASSERT_EQ(catalog.entries.size(), 2u);
    EXPECT_EQ(catalog.entries[0].fullName, u"Arial Bold");
    EXPECT_EQ(catalog.entries[0].faceName, u"Arial");
    EXPECT_EQ(catalog.entries[0].charset, 238);
}

TEST(FontCatalog, LoadsTheInstalledFontsAndReleasesTheScreen) {
    const UINT dcs = PvwLiveDeviceContextCount();
    {
        FontCatalog catalog;
        EXPECT_FALSE(catalog.valid);
        catalog.Load();
        ASSERT_NE(catalog.screenDC, nullptr);
        EXPECT_TRUE(catalog.valid);
        EXPECT_FALSE(catalog.entries.empty());  // the pinned test fonts are TrueType
    }
    EXPECT_EQ(PvwLiveDeviceContextCount(), dcs);
}

// A preview object with a canvas, as after its first paint.
class CanvasPreview : public plugin_test::OpenPreview {
  public:
    CanvasPreview() { canvasDC = CreateCompatibleDC(nullptr); }
};

struct FaceCase {
    const char* language;
    const WideString* face;
};

void PrintTo(const FaceCase& c, std::ostream* out) { *out << c.language; }

class MakeFontFace : public ::testing::TestWithParam<FaceCase> {};

TEST_P(MakeFontFace, FollowsTheUserInterfaceLanguage) {
    ScopedEnvironment list("LANGUAGE", nullptr);
    ScopedEnvironment language("LC_ALL", GetParam().language);
    CanvasPreview preview;
    const RECT page = {89, 10, 210, 180};
    const SIZE paper = {11690, 16533};
    LOGFONTW font;
    std::memset(&font, 0x5A, sizeof(font));
    const LOGFONTW& made = preview.MakeFont(font, page, paper, 90);
    EXPECT_EQ(&made, &font);

    const int dpi = GetDeviceCaps(preview.canvasDC, LOGPIXELSY);
    EXPECT_EQ(font.lfHeight, ComputeFontHeight(page, paper.cy, 90, dpi));
    EXPECT_EQ(font.lfWidth, 0);
    EXPECT_EQ(font.lfEscapement, 0);
    EXPECT_EQ(font.lfOrientation, 0);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(font.lfUnderline, 0);
    EXPECT_EQ(font.lfStrikeOut, 0);
    EXPECT_EQ(font.lfOutPrecision, 0);
    EXPECT_EQ(font.lfClipPrecision, 0);
    EXPECT_EQ(font.lfQuality, 0);
    EXPECT_EQ(font.lfPitchAndFamily, 0);
    EXPECT_EQ(WideString(font.lfFaceName), *GetParam().face);
    for (std::size_t i = GetParam().face->size(); i < LF_FACESIZE; ++i) {
        EXPECT_EQ(font.lfFaceName[i], 0) << "unit " << i;
    }
    FontCatalog catalog;
    catalog.Load();
    EXPECT_EQ(font.lfCharSet, catalog.GetCharset(*GetParam().face));
}

INSTANTIATE_TEST_SUITE_P(Languages, MakeFontFace,
                         ::testing::Values(FaceCase{"ja_JP.UTF-8", &JapaneseFaceName},
                                           FaceCase{"en_US.UTF-8", &DefaultFaceName},
                                           FaceCase{"fr_FR.UTF-8", &DefaultFaceName}));

struct DrawnFaceCase {
    const char* language;
    const char16_t* family;  // the family the pinned fonts give, named in the user's language
};

void PrintTo(const DrawnFaceCase& c, std::ostream* out) { *out << c.language; }

class NumberFontFace : public ::testing::TestWithParam<DrawnFaceCase> {};

// The face name alone proves nothing on a machine without the Windows fonts: the font created from
// the record must be drawn in a face of that script.
TEST_P(NumberFontFace, IsDrawnInAnInstalledFaceOfTheLanguage) {
    ScopedEnvironment list("LANGUAGE", nullptr);
    ScopedEnvironment language("LC_ALL", GetParam().language);
    CanvasPreview preview;
    LOGFONTW record;
    const LOGFONTW& made =
        preview.MakeFont(record, RECT{89, 10, 210, 1700}, SIZE{11690, 16533}, 70);
    HFONT font = CreateFontIndirectW(&made);
    ASSERT_NE(font, nullptr);
    HGDIOBJ displaced = SelectObject(preview.canvasDC, font);
    WCHAR face[LF_FACESIZE] = {};
    ASSERT_GT(GetTextFaceW(preview.canvasDC, LF_FACESIZE, face), 0);
    EXPECT_EQ(WideString(face), WideString(GetParam().family));
    SelectObject(preview.canvasDC, displaced);
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(Languages, NumberFontFace,
                         ::testing::Values(DrawnFaceCase{"ja_JP.UTF-8",
                                                         u"IPA P\u30B4\u30B7\u30C3\u30AF"},
                                           DrawnFaceCase{"en_US.UTF-8", u"Liberation Sans"}));

// The user interface language and the user's locale, each from its own variables, and the font
// record made under them with fonts of the faces' full names installed: "Arial" offered in the
// Western, Central European, Cyrillic and Japanese sets, and "ＭＳ Ｐゴシック" in Japanese alone.
struct InstalledFaceCase {
    const char* name;
    const char* uiLanguage;  // LANGUAGE
    const char* messages;    // LC_MESSAGES
    const char* numbers;     // LC_NUMERIC
    const char* lang;        // LANG
    BYTE screenCharset;      // what the screen reports under that locale
    const WideString* face;
    BYTE charset;
};

void PrintTo(const InstalledFaceCase& c, std::ostream* out) { *out << c.name; }

class MakeFontWithInstalledFaces : public ::testing::TestWithParam<InstalledFaceCase> {};

TEST_P(MakeFontWithInstalledFaces, TakesTheFaceFromTheUiAndTheCharsetFromTheCatalog) {
    const InstalledFaceCase& c = GetParam();
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment list("LANGUAGE", c.uiLanguage);
    ScopedEnvironment messages("LC_MESSAGES", c.messages);
    ScopedEnvironment numbers("LC_NUMERIC", c.numbers);
    ScopedEnvironment lang("LANG", c.lang);
    test_fonts::FixtureFonts fonts;

    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    const int screenCharset = GetTextCharset(screen);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(screenCharset, c.screenCharset);

    CanvasPreview preview;
    LOGFONTW font;
    preview.MakeFont(font, RECT{89, 10, 210, 1700}, SIZE{11690, 16533}, 70);
    EXPECT_EQ(WideString(font.lfFaceName), *c.face);
    EXPECT_EQ(font.lfCharSet, c.charset);
}

INSTANTIATE_TEST_SUITE_P(
    Users, MakeFontWithInstalledFaces,
    ::testing::Values(
        InstalledFaceCase{"western", nullptr, nullptr, nullptr, "en_US.UTF-8", ANSI_CHARSET,
                          &DefaultFaceName, ANSI_CHARSET},
        // The screen's set comes before ANSI_CHARSET.
        InstalledFaceCase{"english_ui_japanese_locale", "en_US", nullptr, nullptr, "ja_JP.UTF-8",
                          SHIFTJIS_CHARSET, &DefaultFaceName, SHIFTJIS_CHARSET},
        InstalledFaceCase{"english_ui_japanese_numbers", nullptr, nullptr, "ja_JP.UTF-8",
                          "en_US.UTF-8", SHIFTJIS_CHARSET, &DefaultFaceName, SHIFTJIS_CHARSET},
        InstalledFaceCase{"japanese", nullptr, nullptr, nullptr, "ja_JP.UTF-8", SHIFTJIS_CHARSET,
                          &JapaneseFaceName, SHIFTJIS_CHARSET},
        // Neither the screen's set nor ANSI_CHARSET is offered: the first one offered.
        InstalledFaceCase{"japanese_ui_english_locale", nullptr, "ja_JP.UTF-8", nullptr,
                          "en_US.UTF-8", ANSI_CHARSET, &JapaneseFaceName, SHIFTJIS_CHARSET},
        // In Korean the fixture's full name is "Arial 표준": the face name alone finds nothing.
        InstalledFaceCase{"korean_ui_full_name_differs", "ko_KR", nullptr, nullptr, "ja_JP.UTF-8",
                          SHIFTJIS_CHARSET, &DefaultFaceName, ANSI_CHARSET}),
    [](const ::testing::TestParamInfo<InstalledFaceCase>& param) { return param.param.name; });

TEST(FaceNames, JapaneseFaceIsFullWidthWithAnOrdinarySpace) {
    const WideString japanese = {0xFF2D, 0xFF33, 0x0020, 0xFF30, 0x30B4, 0x30B7, 0x30C3, 0x30AF};
    EXPECT_EQ(JapaneseFaceName, japanese);
    EXPECT_EQ(DefaultFaceName, u"Arial");
}

}  // namespace
