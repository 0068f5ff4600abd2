// How text is rasterized: a font's lfQuality, the system's font-smoothing setting and the font's
// gasp table choose between bi-level, grey-scale and sub-pixel glyphs, per size; and the
// font-smoothing queries of SystemParametersInfoW.
//
// The setting is read once per process, so every case that sets it runs in a child process of
// its own (a death test in the style that starts the test program afresh). Built for Windows, the
// cases that draw with a quality of their own run against the system's GDI; those about this
// layer's own setting, and those that take FreeType as the oracle, are the Linux build's.
#ifndef _WIN32
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/windows_differences.h"
#include "text_test_support.h"

namespace pvw::text::test {
namespace {

constexpr COLORREF kBlack = 0x000000;

enum Mode { kNothing = 1, kBiLevel = 2, kGrey = 3, kSubpixel = 4 };

const char* ModeName(int mode) {
    switch (mode) {
        case kBiLevel:
            return "bi-level";
        case kGrey:
            return "grey";
        case kSubpixel:
            return "sub-pixel";
        default:
            return "nothing drawn";
    }
}

LOGFONTW Font(const std::u16string& face, int pixels, BYTE quality, LONG weight = FW_NORMAL,
              BYTE italic = FALSE) {
    LOGFONTW font = Request(face, -pixels);
    font.lfQuality = quality;
    font.lfWeight = weight;
    font.lfItalic = italic;
    return font;
}

// Draws a line of text black on white and says how it came out: bi-level when every pixel is
// black or white, sub-pixel when some pixel's channels differ, grey otherwise.
int DrawnMode(const LOGFONTW& font) {
    Canvas canvas(400, 70);
    canvas.UseFont(font);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), kBlack);
    const std::u16string text = u"Hamburgefonstiv 0123";
    ExtTextOutW(canvas.dc(), 2, 2, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                nullptr);
    bool inked = false, partial = false, coloured = false;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const COLORREF pixel = canvas.At(x, y);
            if (pixel == Canvas::kWhite) continue;
            inked = true;
            if (pixel != kBlack) partial = true;
            if (GetRValue(pixel) != GetGValue(pixel) || GetGValue(pixel) != GetBValue(pixel)) {
                coloured = true;
            }
        }
    }
    if (!inked) return kNothing;
    if (coloured) return kSubpixel;
    return partial ? kGrey : kBiLevel;
}

#ifndef _WIN32
// Runs body in a fresh process with PVW_FONT_SMOOTHING set to smoothing (or unset, for null)
// and, with fixtureFonts, the fixture fonts installed; the child's exit code is body's result.
template <typename Body>
void ExpectInFreshProcess(const char* smoothing, bool fixtureFonts, int expected, Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (smoothing != nullptr) {
                setenv("PVW_FONT_SMOOTHING", smoothing, 1);
            } else {
                unsetenv("PVW_FONT_SMOOTHING");
            }
            if (fixtureFonts) setenv("FONTCONFIG_FILE", PVW_FIXTURE_FONTCONFIG, 1);
            _exit(body());
        },
        ::testing::ExitedWithCode(expected), "");
}

struct ModeCase {
    const char* why;
    BYTE quality;
    const char* smoothing;  // PVW_FONT_SMOOTHING, or null for unset
    const char16_t* face;
    int pixels;
    int mode;
    LONG weight = FW_NORMAL;
    bool fixtureFonts = false;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.why; }

class QualityDeathTest : public ::testing::TestWithParam<ModeCase> {};

// Liberation Sans' gasp table: up to 8 pixels grey without hinting, 9 to 17 hinted without grey,
// from 18 on both. Its bold: grey at every size. The fixture "Arial" has no gasp table.
const ModeCase kModeCases[] = {
    {"default quality follows standard smoothing: small sizes bi-level", DEFAULT_QUALITY,
     "standard", u"Liberation Sans", 11, kBiLevel},
    {"default quality follows standard smoothing: 16 pixels bi-level", DEFAULT_QUALITY, "standard",
     u"Liberation Sans", 16, kBiLevel},
    {"default quality follows standard smoothing: large sizes grey", DEFAULT_QUALITY, "standard",
     u"Liberation Sans", 40, kGrey},
    {"default quality follows standard smoothing: tiny sizes grey", DEFAULT_QUALITY, "standard",
     u"Liberation Sans", 7, kGrey},
    {"the gasp table is the face's own: the bold is grey at 11 pixels", DEFAULT_QUALITY, "standard",
     u"Liberation Sans", 11, kGrey, FW_BOLD},
    {"smoothing unset is standard", DEFAULT_QUALITY, nullptr, u"Liberation Sans", 40, kGrey},
    {"an unknown setting is standard", DEFAULT_QUALITY, "subpixel", u"Liberation Sans", 40, kGrey},
    {"smoothing off: bi-level at every size", DEFAULT_QUALITY, "off", u"Liberation Sans", 40,
     kBiLevel},
    {"smoothing off: bi-level where gasp asks for grey", DEFAULT_QUALITY, "off", u"Liberation Sans",
     7, kBiLevel},
    {"ClearType smoothing: sub-pixel", DEFAULT_QUALITY, "cleartype", u"Liberation Sans", 40,
     kSubpixel},
    {"ClearType smoothing: sub-pixel where gasp asks for no grey", DEFAULT_QUALITY, "cleartype",
     u"Liberation Sans", 11, kSubpixel},
    {"draft quality follows the setting", DRAFT_QUALITY, "off", u"Liberation Sans", 40, kBiLevel},
    {"proof quality follows the setting", PROOF_QUALITY, "cleartype", u"Liberation Sans", 40,
     kSubpixel},
    {"a quality GDI does not know follows the setting", 200, "off", u"Liberation Sans", 40,
     kBiLevel},
    {"non-antialiased quality is bi-level whatever the setting", NONANTIALIASED_QUALITY,
     "cleartype", u"Liberation Sans", 40, kBiLevel},
    {"antialiased quality is grey with smoothing off", ANTIALIASED_QUALITY, "off",
     u"Liberation Sans", 40, kGrey},
    {"antialiased quality keeps to the gasp table", ANTIALIASED_QUALITY, "cleartype",
     u"Liberation Sans", 11, kBiLevel},
    {"ClearType quality is sub-pixel with smoothing off", CLEARTYPE_QUALITY, "off",
     u"Liberation Sans", 16, kSubpixel},
    {"ClearType natural quality is sub-pixel", CLEARTYPE_NATURAL_QUALITY, "standard",
     u"Liberation Sans", 40, kSubpixel},
    {"a face without a gasp table is grey at small sizes", DEFAULT_QUALITY, "standard", u"Arial",
     11, kGrey, FW_NORMAL, true},
    {"a face without a gasp table is bi-level with smoothing off", DEFAULT_QUALITY, "off", u"Arial",
     11, kBiLevel, FW_NORMAL, true},
};

TEST_P(QualityDeathTest, ChoosesTheRasterization) {
    const ModeCase& c = GetParam();
    SCOPED_TRACE(std::string("expected ") + ModeName(c.mode));
    ExpectInFreshProcess(c.smoothing, c.fixtureFonts, c.mode,
                         [&] { return DrawnMode(Font(c.face, c.pixels, c.quality, c.weight)); });
}

INSTANTIATE_TEST_SUITE_P(Cases, QualityDeathTest, ::testing::ValuesIn(kModeCases));
#endif  // !_WIN32

// At the sizes where each face's gasp table changes its mind, with a quality that does not
// depend on the system's setting.
TEST(GaspTable, SwitchesAtTheFacesThresholds) {
    struct Case {
        const char16_t* face;
        LONG weight;
        BYTE italic;
        int pixels;
        int mode;
    };
    const Case cases[] = {
        // Liberation Sans: ≤ 8 grey, 9–17 bi-level, ≥ 18 grey.
        {u"Liberation Sans", FW_NORMAL, FALSE, 8, kGrey},
        {u"Liberation Sans", FW_NORMAL, FALSE, 9, kBiLevel},
        {u"Liberation Sans", FW_NORMAL, FALSE, 17, kBiLevel},
        {u"Liberation Sans", FW_NORMAL, FALSE, 18, kGrey},
        // Liberation Sans Bold Italic: ≤ 8 grey, 9–10 bi-level, ≥ 11 grey.
        {u"Liberation Sans", FW_BOLD, TRUE, 8, kGrey},
        {u"Liberation Sans", FW_BOLD, TRUE, 10, kBiLevel},
        {u"Liberation Sans", FW_BOLD, TRUE, 11, kGrey},
        // Liberation Serif: ≤ 10 grey, 11–17 bi-level, ≥ 18 grey.
        {u"Liberation Serif", FW_NORMAL, FALSE, 10, kGrey},
        {u"Liberation Serif", FW_NORMAL, FALSE, 11, kBiLevel},
        {u"Liberation Serif", FW_NORMAL, FALSE, 17, kBiLevel},
        {u"Liberation Serif", FW_NORMAL, FALSE, 18, kGrey},
        // Liberation Mono Bold: ≤ 8 grey, 9–15 bi-level, ≥ 16 grey.
        {u"Liberation Mono", FW_BOLD, FALSE, 15, kBiLevel},
        {u"Liberation Mono", FW_BOLD, FALSE, 16, kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.pixels << " px, weight " << c.weight << (c.italic ? " italic" : ""));
        EXPECT_STREQ(
            ModeName(DrawnMode(Font(c.face, c.pixels, ANTIALIASED_QUALITY, c.weight, c.italic))),
            ModeName(c.mode));
    }
}

// Faces at the same size that differ only in quality are realized apart: each draws its own way,
// in whatever order they are used.
TEST(GlyphQuality, IsPartOfWhatARealizedFaceIsFoundBy) {
    const BYTE qualities[] = {ANTIALIASED_QUALITY, NONANTIALIASED_QUALITY, CLEARTYPE_QUALITY,
                              ANTIALIASED_QUALITY, CLEARTYPE_QUALITY,      NONANTIALIASED_QUALITY};
    const int modes[] = {kGrey, kBiLevel, kSubpixel, kGrey, kSubpixel, kBiLevel};
    for (size_t i = 0; i < std::size(qualities); ++i) {
        // Wine draws ClearType quality in grey.
        if (test_support::UnderWine() && qualities[i] == CLEARTYPE_QUALITY) continue;
        SCOPED_TRACE(::testing::Message() << "font " << i);
        EXPECT_STREQ(ModeName(DrawnMode(Font(u"Liberation Sans", 40, qualities[i]))),
                     ModeName(modes[i]));
    }
}

// The pixel values of black text on white and of white text on black: grey-scale smoothing
// draws sixteenths of coverage, the faintest not at all, blended in light with a gamma of 1/0.43,
// as a real GDI draws them.
TEST(GreyScaleSmoothing, DrawsTheLevelsOfAGammaBlend) {
    struct Case {
        const char* name;
        COLORREF text;
        COLORREF ground;
        std::set<BYTE> levels;  // the values of the green channel, full ink and none included
    };
    const Case cases[] = {
        {"black on white",
         0x000000,
         0xFFFFFF,
         {0, 77, 104, 124, 140, 154, 167, 178, 189, 199, 208, 217, 225, 233, 240, 255}},
        {"white on black",
         0xFFFFFF,
         0x000000,
         {0, 104, 124, 140, 154, 167, 178, 189, 199, 208, 217, 225, 233, 240, 248, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(500, 60);
        canvas.Fill(c.ground);
        canvas.UseFont(Font(u"Liberation Sans", 40, ANTIALIASED_QUALITY));
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), c.text);
        const std::u16string text = u"Hamburgefonstiv 0123";
        ExtTextOutW(canvas.dc(), 2, 2, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                    nullptr);
        std::set<BYTE> seen;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) seen.insert(GetGValue(canvas.At(x, y)));
        }
        // A 40-pixel line of text has edges at every level.
        EXPECT_EQ(seen, c.levels);
    }
}

// Coloured text on a coloured ground: each channel's coverage is corrected by the way it moves,
// darker or lighter. Every partly covered pixel is, within one level a channel, one of the
// colours a real GDI draws for this pair at the sixteenths of coverage.
TEST(GreyScaleSmoothing, CorrectsEachChannelTowardsTheText) {
    const COLORREF text = RGB(40, 60, 200), ground = RGB(240, 224, 160);
    const BYTE measured[][3] = {
        {227, 213, 177}, {222, 209, 180}, {215, 204, 182}, {209, 198, 184}, {202, 193, 186},
        {195, 187, 188}, {187, 181, 190}, {179, 174, 192}, {170, 166, 193}, {160, 158, 194},
        {149, 149, 196}, {136, 139, 197}, {120, 126, 198}, {99, 108, 199},
    };
    Canvas canvas(500, 60);
    canvas.Fill(ground);
    canvas.UseFont(Font(u"Liberation Sans", 40, ANTIALIASED_QUALITY));
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), text);
    const std::u16string line = u"Hamburgefonstiv 0123";
    ExtTextOutW(canvas.dc(), 2, 2, 0, nullptr, line.data(), static_cast<UINT>(line.size()),
                nullptr);
    int partial = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const COLORREF pixel = canvas.At(x, y);
            if (pixel == text || pixel == ground) continue;
            ++partial;
            bool matched = false;
            for (const auto& colour : measured) {
                matched = matched || (std::abs(GetRValue(pixel) - colour[0]) <= 1 &&
                                      std::abs(GetGValue(pixel) - colour[1]) <= 1 &&
                                      std::abs(GetBValue(pixel) - colour[2]) <= 1);
            }
            ASSERT_TRUE(matched) << std::hex << pixel << std::dec << " at (" << x << ", " << y
                                 << ")";
        }
    }
    EXPECT_GT(partial, 0);
}

// The grey-scale blend to the pixel, per channel: for a text channel t over a ground channel d at
// a level of coverage the pixel is exactly what a real GDI draws (values read from Wine's GDI with
// the same font file). The rows hold channels that move darker and lighter in one pixel, text
// equal to the ground in a channel, black on white and white on black at the faintest and the
// strongest levels, and values one apart; a truncation that rounds, intensities rounded instead
// of truncated, the two grounds' intensities swapped or one straight line from black to white
// each miss some of them. The level of a pixel is read from the same line drawn black on white.
TEST(GreyScaleSmoothing, BlendsEveryChannelToTheValueOfARealGdi) {
    struct Case {
        COLORREF text;
        COLORREF ground;
        int level;  // sixteenths of coverage
        COLORREF expected;
    };
    const Case cases[] = {
        {RGB(40, 60, 200), RGB(240, 224, 160), 8, RGB(187, 181, 190)},
        {RGB(40, 60, 200), RGB(240, 224, 160), 14, RGB(120, 126, 198)},
        {RGB(255, 150, 150), RGB(255, 255, 255), 5, RGB(255, 239, 239)},
        {RGB(255, 150, 150), RGB(255, 255, 255), 12, RGB(255, 207, 207)},
        {RGB(0, 0, 255), RGB(255, 255, 255), 9, RGB(178, 178, 255)},
        {RGB(128, 128, 128), RGB(255, 255, 255), 7, RGB(227, 227, 227)},
        {RGB(255, 255, 255), RGB(60, 120, 180), 3, RGB(155, 186, 217)},
        {RGB(200, 30, 90), RGB(90, 200, 30), 10, RGB(180, 141, 79)},
        {RGB(1, 254, 100), RGB(254, 1, 101), 15, RGB(76, 248, 100)},
        {RGB(0, 0, 0), RGB(255, 255, 255), 2, RGB(240, 240, 240)},
        {RGB(255, 255, 255), RGB(0, 0, 0), 15, RGB(248, 248, 248)},
    };
    // Black on white: the value of each level, full coverage (0) to the faintest drawn (240).
    const BYTE levelValues[] = {0,   77,  104, 124, 140, 154, 167, 178,
                                189, 199, 208, 217, 225, 233, 240};
    const LOGFONTW font = Font(u"Liberation Sans", 40, ANTIALIASED_QUALITY);
    const std::u16string line = u"Hamburgefonstiv 0123";
    const auto draw = [&](Canvas& canvas, COLORREF text, COLORREF ground) {
        canvas.Fill(ground);
        canvas.UseFont(font);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), text);
        ExtTextOutW(canvas.dc(), 2, 2, 0, nullptr, line.data(), static_cast<UINT>(line.size()),
                    nullptr);
    };
    Canvas levels(500, 60);
    draw(levels, RGB(0, 0, 0), RGB(255, 255, 255));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text " << std::hex << c.text << " on " << c.ground
                                          << std::dec << " at " << c.level << "/16");
        const BYTE value = levelValues[16 - c.level];
        Canvas canvas(500, 60);
        draw(canvas, c.text, c.ground);
        int seen = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                if (levels.At(x, y) != RGB(value, value, value)) continue;
                ++seen;
                ASSERT_EQ(canvas.At(x, y), c.expected)
                    << std::hex << canvas.At(x, y) << " at (" << std::dec << x << ", " << y << ")";
            }
        }
        // A 40-pixel line of text has edges at every level.
        EXPECT_GT(seen, 0);
    }
}

// Grey glyphs are hinted also at the sizes whose gasp range asks for grey without grid-fitting
// (Liberation Sans up to 8 pixels): an E drawn there is, to the pixel, the one a real GDI draws
// (values read from Wine's GDI with the same font file). Hinted, each bar of the E lies on one row
// and the stem on one column; unhinted, the bars spread over two rows and the stem is fainter.
TEST(GreyScaleSmoothing, HintsTheSmallSizesTheGaspTableSmoothsWithoutGridFitting) {
    struct Case {
        int pixels;
        std::vector<std::vector<BYTE>>
            rows;  // the green channel of the inked block, black on white
    };
    const Case cases[] = {
        {7,
         {{199, 167, 178, 178, 240},
          {199, 233, 255, 255, 255},
          {199, 167, 178, 178, 255},
          {199, 233, 255, 255, 255},
          {199, 167, 178, 178, 233}}},
        {8,
         {{217, 124, 167, 167, 189},
          {217, 208, 255, 255, 255},
          {217, 124, 167, 167, 208},
          {217, 208, 255, 255, 255},
          {217, 208, 255, 255, 255},
          {217, 124, 167, 167, 167}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pixels << " px");
        Canvas canvas(20, 20);
        canvas.UseFont(Font(u"Liberation Sans", c.pixels, ANTIALIASED_QUALITY));
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), kBlack);
        ExtTextOutW(canvas.dc(), 2, 2, 0, nullptr, u"E", 1, nullptr);
        // The block starts one row below the cell's top, at the pen's column.
        const int left = 2, top = 3;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const int row = y - top, column = x - left;
                const bool inside = row >= 0 && row < static_cast<int>(c.rows.size()) &&
                                    column >= 0 && column < static_cast<int>(c.rows[0].size());
                const BYTE expected = inside ? c.rows[row][column] : 255;
                EXPECT_EQ(canvas.At(x, y), RGB(expected, expected, expected))
                    << std::hex << canvas.At(x, y) << std::dec << " at (" << x << ", " << y << ")";
            }
        }
    }
}

// Sub-pixel glyphs: colour fringes that lean to the side the stem's edge is on, red leading on a
// stem's left edge for black text (the red sub-pixel is the leftmost and is covered last).
TEST(SubpixelSmoothing, BlendsEachChannelByItsOwnCoverage) {
    PVW_SKIP_UNDER_WINE("Wine draws ClearType quality in grey, as the gasp table says");
    Canvas canvas(60, 60);
    canvas.UseFont(Font(u"Liberation Sans", 40, CLEARTYPE_QUALITY));
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), kBlack);
    ExtTextOutW(canvas.dc(), 10, 2, 0, nullptr, u"l", 1, nullptr);
    // The first column with ink on the stem's middle row: its blue channel, the sub-pixel
    // nearest the stem, is darker than its red.
    const int row = 25;
    int column = 0;
    while (column < canvas.width() && canvas.At(column, row) == Canvas::kWhite) ++column;
    ASSERT_LT(column, canvas.width());
    const COLORREF edge = canvas.At(column, row);
    EXPECT_LT(GetBValue(edge), GetRValue(edge)) << std::hex << edge;
    // And the right edge the other way round.
    column = canvas.width() - 1;
    while (column > 0 && canvas.At(column, row) == Canvas::kWhite) --column;
    const COLORREF right = canvas.At(column, row);
    EXPECT_LT(GetRValue(right), GetBValue(right)) << std::hex << right;
}

// Sub-pixel glyphs at the default contrast blend each channel straight by its coverage, rounded:
// the middle of an H's stems and cross-bar row, 20 pixels, in the colour pairs the grey blend is
// measured with, is to the pixel what a real GDI draws with the same font file (Wine's, with the
// desktop's ClearType smoothing). A gamma on the coverage, a truncation, or the channels in the
// other order each miss most of them.
TEST(SubpixelSmoothing, BlendsEachChannelStraightAtTheDefaultContrast) {
    PVW_SKIP_UNDER_WINE("Wine draws ClearType quality in grey, as the gasp table says");
    struct Case {
        COLORREF text;
        COLORREF ground;
        DWORD row[16];  // 0x00RRGGBB from the pen's column on, six rows below the cell's top
    };
    const Case cases[] = {
        {RGB(0, 0, 0),
         RGB(255, 255, 255),
         {0xFFFFFF, 0xF2A44F, 0x080004, 0x2F80D1, 0xFBFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
          0xFFFFFF, 0xFEED9F, 0x4A0700, 0x053385, 0xD6FCFF, 0xFFFFFF, 0xFFFFFF}},
        {RGB(255, 255, 255),
         RGB(0, 0, 0),
         {0x000000, 0x0D5BB0, 0xF7FFFB, 0xD07F2E, 0x040000, 0x000000, 0x000000, 0x000000, 0x000000,
          0x000000, 0x011260, 0xB5F8FF, 0xFACC7A, 0x290300, 0x000000, 0x000000}},
        {RGB(40, 60, 200),
         RGB(240, 224, 160),
         {0xF0E0A0, 0xE6A5BC, 0x2E3CC7, 0x4D8EA7, 0xEDE0A0, 0xF0E0A0, 0xF0E0A0, 0xF0E0A0, 0xF0E0A0,
          0xF0E0A0, 0xEFD4AF, 0x6241C8, 0x2C5DB3, 0xD0DEA0, 0xF0E0A0, 0xF0E0A0}},
        {RGB(255, 150, 150),
         RGB(255, 255, 255),
         {0xFFFFFF, 0xFFDAB7, 0xFF9698, 0xFFCBEC, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
          0xFFFFFF, 0xFFF8D7, 0xFF9996, 0xFFABCD, 0xFFFEFF, 0xFFFFFF, 0xFFFFFF}},
        {RGB(200, 30, 90),
         RGB(90, 200, 90),
         {0x5AC85A, 0x608B5A, 0xC51E5A, 0xB4735A, 0x5CC85A, 0x5AC85A, 0x5AC85A, 0x5AC85A, 0x5AC85A,
          0x5AC85A, 0x5ABC5A, 0xA8235A, 0xC6405A, 0x6CC65A, 0x5AC85A, 0x5AC85A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "text " << std::hex << c.text << " on " << c.ground << std::dec);
        Canvas canvas(40, 30);
        canvas.Fill(c.ground);
        canvas.UseFont(Font(u"Liberation Sans", 20, CLEARTYPE_QUALITY));
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), c.text);
        const int penX = 10, row = 5;
        ExtTextOutW(canvas.dc(), penX, 0, 0, nullptr, u"H", 1, nullptr);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(test_support::PixelOf(canvas.At(penX + i, row)), c.row[i])
                << std::hex << "column " << i;
        }
    }
}

// Sub-pixel glyphs are hinted at the sizes whose gasp range asks for smoothing without
// grid-fitting too, as grey ones are: a 7-pixel H's cross-bar lies on one row and its stems end on
// whole rows, to the pixel what a real GDI draws (Wine's, with the desktop's ClearType
// smoothing); unhinted, the bar spreads over two rows and the top row is faint.
TEST(SubpixelSmoothing, HintsTheSmallSizesTheGaspTableSmoothsWithoutGridFitting) {
    PVW_SKIP_UNDER_WINE("Wine draws ClearType quality in grey, as the gasp table says");
    const DWORD stems[] = {0xFFFFFD, 0xE3965F, 0x74C1FA, 0xFFFFFF, 0xFBD083, 0x5F88D5, 0xFCFFFF};
    const DWORD bar[] = {0xFFFFFD, 0xE3954F, 0x385871, 0x737373, 0x725E3E, 0x4786D5, 0xFCFFFF};
    const DWORD* rows[] = {stems, stems, bar, stems, stems};
    Canvas canvas(20, 20);
    canvas.UseFont(Font(u"Liberation Sans", 7, CLEARTYPE_QUALITY));
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), kBlack);
    const int penX = 5, top = 2;
    ExtTextOutW(canvas.dc(), penX, top, 0, nullptr, u"H", 1, nullptr);
    // The block starts one row below the cell's top, a column left of the pen.
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const int row = y - top - 1, column = x - penX + 1;
            const bool inside = row >= 0 && row < 5 && column >= 0 && column < 7;
            EXPECT_EQ(test_support::PixelOf(canvas.At(x, y)), inside ? rows[row][column] : 0xFFFFFF)
                << std::hex << "at (" << std::dec << x << ", " << y << ")";
        }
    }
}

// Bi-level glyphs are what the rasterizer turns on within the whole pixels the hinted outline
// touches and the rows of the cell, to the pixel what a real GDI draws (Wine's, with the same font
// file). A 9-pixel l is a stem thinner than a pixel between two pixel centres: drop-out control
// picks the left one, which a box rounded to the nearest pixel edges leaves out. So does the b's
// stem, zig-zagging where the bowl's curves meet it. A 6-pixel g and brace reach below the
// cell's descent: the cell is cut before rasterizing, and the strokes that leave it are settled on
// its last row, which cutting the finished glyph would not do.
TEST(BiLevelText, DrawsWhatTheRasterizerPicksWithinTheOutlinesPixelsAndTheCell) {
    struct Case {
        int pixels;
        char16_t character;
        int top;                        // rows from the cell's top to the first row of the block
        std::vector<const char*> rows;  // from the pen's column on
    };
    const Case cases[] = {
        {9, u'l', 1, {"#", "#", "#", "#", "#", "#", "#"}},
        {9, u'b', 1, {"#....", "#....", "#.##.", ".#..#", "#...#", ".#..#", "#.##."}},
        {6, u'g', 1, {".#.", "#.#", "#.#", "#.#", "###"}},
        {6, u'{', 2, {"#.", "#.", "#.", "##"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<char>(c.character) << " at " << c.pixels << " px");
        Canvas canvas(20, 20);
        canvas.UseFont(Font(u"Liberation Sans", c.pixels, NONANTIALIASED_QUALITY));
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), kBlack);
        const int penX = 5, cellTop = 2;
        ExtTextOutW(canvas.dc(), penX, cellTop, 0, nullptr, &c.character, 1, nullptr);
        std::string drawn, expected;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const int row = y - cellTop - c.top, column = x - penX;
                const bool inside = row >= 0 && row < static_cast<int>(c.rows.size()) &&
                                    column >= 0 &&
                                    column < static_cast<int>(std::strlen(c.rows[0]));
                expected += inside ? c.rows[row][column] : '.';
                drawn += canvas.At(x, y) == kBlack ? '#' : '.';
            }
            expected += '\n';
            drawn += '\n';
        }
        EXPECT_EQ(drawn, expected);
    }
}

// No glyph inks above its cell's top or below its bottom, in any smoothing: Windows cuts a glyph
// at the font's ascent and descent, which the font's Windows ascent and descent are there to
// bound. The underscore, the bar and the descenders of Liberation Sans reach below the descent at
// these sizes and the accented capitals above the ascent, and they still ink the cell's first
// and last rows.
TEST(GlyphCell, NoGlyphInksOutsideTheCell) {
    for (const BYTE quality : {NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY}) {
        for (const int pixels : {6, 7, 20, 34, 92}) {
            SCOPED_TRACE(::testing::Message()
                         << "quality " << static_cast<int>(quality) << ", " << pixels << " px");
            Canvas canvas(24 * pixels, 3 * pixels);
            canvas.UseFont(Font(u"Liberation Sans", pixels, quality));
            SetBkMode(canvas.dc(), TRANSPARENT);
            SetTextColor(canvas.dc(), kBlack);
            TEXTMETRICW metrics{};
            ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &metrics));
            const int top = pixels;
            const int bottom = top + metrics.tmHeight;
            const std::u16string text = u"_gjpy({|}) _\u00C5\u00C9\u01FA";
            ExtTextOutW(canvas.dc(), 4, top, 0, nullptr, text.data(),
                        static_cast<UINT>(text.size()), nullptr);
            int outside = 0;
            bool firstRowInked = false, lastRowInked = false;
            for (int y = 0; y < canvas.height(); ++y) {
                for (int x = 0; x < canvas.width(); ++x) {
                    if (canvas.At(x, y) == Canvas::kWhite) continue;
                    outside += y < top || y >= bottom ? 1 : 0;
                    firstRowInked = firstRowInked || y == top;
                    lastRowInked = lastRowInked || y == bottom - 1;
                }
            }
            EXPECT_EQ(outside, 0);
            EXPECT_TRUE(firstRowInked);
            EXPECT_TRUE(lastRowInked);
        }
    }
}

#ifndef _WIN32
// Bi-level glyphs are fully hinted, and so are their advances: a run is spaced as its glyphs were
// fitted, measured as it is drawn.
TEST(BiLevelText, AdvancesByTheHintedWidths) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, PVW_LIBERATION_DIR "/LiberationSans-Regular.ttf", 0, &face), 0);
    const int pixels = 11;
    FT_Set_Pixel_Sizes(face, 0, pixels);
    const FT_UInt m = FT_Get_Char_Index(face, 'm');
    ASSERT_EQ(FT_Load_Glyph(face, m, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP), 0);
    const LONG hinted = static_cast<LONG>((face->glyph->advance.x + 32) >> 6);
    ASSERT_EQ(FT_Load_Glyph(face, m, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const LONG unhinted = static_cast<LONG>((face->glyph->advance.x + 32) >> 6);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    ASSERT_NE(hinted, unhinted) << "the case shows nothing at this size";

    Canvas canvas(100, 30);
    canvas.UseFont(Font(u"Liberation Sans", pixels, NONANTIALIASED_QUALITY));
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"mmmm", 4, &extent));
    EXPECT_EQ(extent.cx, 4 * hinted);
}

// Bi-level glyphs are FreeType's monochrome rendering of the fully hinted outline, pixel for
// pixel, placed on the baseline.
TEST(BiLevelText, DrawsTheMonochromeRendering) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, PVW_LIBERATION_DIR "/LiberationSans-Regular.ttf", 0, &face), 0);
    for (const int pixels : {11, 16, 40}) {
        for (const char character : {'L', 'g', 'R'}) {
            SCOPED_TRACE(::testing::Message() << character << " at " << pixels << " px");
            FT_Set_Pixel_Sizes(face, 0, pixels);
            ASSERT_EQ(FT_Load_Char(face, character,
                                   FT_LOAD_TARGET_MONO | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP),
                      0);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            ASSERT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_MONO);

            Canvas canvas(80, 80);
            canvas.UseFont(Font(u"Liberation Sans", pixels, NONANTIALIASED_QUALITY));
            SetBkMode(canvas.dc(), TRANSPARENT);
            SetTextColor(canvas.dc(), kBlack);
            SetTextAlign(canvas.dc(), TA_BASELINE);
            const int penX = 10, baseline = 60;
            const WCHAR text[] = {static_cast<WCHAR>(character)};
            ExtTextOutW(canvas.dc(), penX, baseline, 0, nullptr, text, 1, nullptr);
            int wrong = 0;
            for (int y = 0; y < canvas.height(); ++y) {
                for (int x = 0; x < canvas.width(); ++x) {
                    const int column = x - penX - face->glyph->bitmap_left;
                    const int row = y - (baseline - face->glyph->bitmap_top);
                    const bool set =
                        column >= 0 && row >= 0 && column < static_cast<int>(bitmap.width) &&
                        row < static_cast<int>(bitmap.rows) &&
                        (bitmap.buffer[row * bitmap.pitch + column / 8] & (0x80 >> (column % 8))) !=
                            0;
                    wrong += canvas.At(x, y) != (set ? kBlack : Canvas::kWhite) ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(SystemParameters, AnswerTheSmoothingSettingPerEnvironment) {
    struct Case {
        const char* smoothing;
        BOOL on;
        UINT type;
    };
    const Case cases[] = {
        {nullptr, TRUE, FE_FONTSMOOTHINGSTANDARD},
        {"standard", TRUE, FE_FONTSMOOTHINGSTANDARD},
        {"off", FALSE, FE_FONTSMOOTHINGSTANDARD},
        {"cleartype", TRUE, FE_FONTSMOOTHINGCLEARTYPE},
        {"ClearType", TRUE, FE_FONTSMOOTHINGSTANDARD},  // values are lower case; others: default
        {"", TRUE, FE_FONTSMOOTHINGSTANDARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothing == nullptr ? "unset" : c.smoothing);
        ExpectInFreshProcess(c.smoothing, false, (c.on ? 10 : 0) + static_cast<int>(c.type), [] {
            BOOL on = 7;
            UINT type = 7;
            if (!SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &on, 0)) return 100;
            if (!SystemParametersInfoW(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0)) return 101;
            return (on == TRUE ? 10 : on == FALSE ? 0 : 50) + static_cast<int>(type);
        });
    }
}

TEST(SystemParameters, ReadTheSettingOncePerProcess) {
    ExpectInFreshProcess("cleartype", false, 0, [] {
        UINT type = 0;
        SystemParametersInfoW(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0);
        if (type != FE_FONTSMOOTHINGCLEARTYPE) return 1;
        setenv("PVW_FONT_SMOOTHING", "off", 1);
        BOOL on = FALSE;
        SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &on, 0);
        if (on != TRUE) return 2;
        // Text drawn afterwards keeps to the setting read first.
        return DrawnMode(Font(u"Liberation Sans", 40, DEFAULT_QUALITY)) == kSubpixel ? 0 : 3;
    });
}

#endif  // !_WIN32

TEST(SystemParameters, GiveTheContrastAndRefuseWhatTheyDoNotKeep) {
    PVW_SKIP_ON_WINDOWS("the contrast is the user's there, and Windows keeps many more actions");
    UINT contrast = 0;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETFONTSMOOTHINGCONTRAST, 0, &contrast, 0));
    EXPECT_EQ(contrast, 1400u);

    struct Case {
        const char* name;
        UINT action;
        bool nullValue;
    };
    const Case refused[] = {
        {"an action this layer does not keep (SPI_GETWORKAREA)", 0x0030, false},
        {"no place for the smoothing switch", SPI_GETFONTSMOOTHING, true},
        {"no place for the smoothing type", SPI_GETFONTSMOOTHINGTYPE, true},
        {"no place for the contrast", SPI_GETFONTSMOOTHINGCONTRAST, true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        UINT value = 0;
        SetLastError(0);
        EXPECT_FALSE(SystemParametersInfoW(c.action, 0, c.nullValue ? nullptr : &value, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

}  // namespace
}  // namespace pvw::text::test
