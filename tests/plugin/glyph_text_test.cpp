// Text measured and drawn as the glyph run of the selected font: what is measured is what is drawn.
#include "preview/text/glyph_text.h"

#include <gtest/gtest.h>
#include <pvw_trace.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "tests/fonts/fixture_fonts.h"

namespace {

using plugin_test::HostCanvas;

constexpr COLORREF kPaper = RGB(255, 255, 255);

HFONT MakeTestFont(LONG height, const char16_t* face, BYTE underline = 0) {
    LOGFONTW font = {};
    font.lfHeight = height;
    font.lfUnderline = underline;
    font.lfWeight = FW_NORMAL;
    std::char_traits<char16_t>::copy(font.lfFaceName, face,
                                     std::char_traits<char16_t>::length(face) + 1);
    return CreateFontIndirectW(&font);
}

class GlyphText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(canvas.valid());
        font = MakeTestFont(-24, u"Liberation Sans");
        ASSERT_NE(font, nullptr);
        displaced = SelectObject(canvas.dc(), font);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(0, 0, 0));
    }
    void TearDown() override {
        SelectObject(canvas.dc(), displaced);
        DeleteObject(font);
    }
    HostCanvas canvas{160, 60, kPaper};
    HFONT font = nullptr;
    HGDIOBJ displaced = nullptr;
};

TEST_F(GlyphText, EmptyTextDrawsAndMeasuresNothing) {
    const SIZE extent = MeasureGlyphText(canvas.dc(), u"");
    EXPECT_EQ(extent.cx, 0);
    EXPECT_EQ(extent.cy, 0);
    EXPECT_FALSE(DrawGlyphText(canvas.dc(), 5, 5, u""));
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) ASSERT_EQ(canvas.At(x, y), kPaper);
    }
}

TEST_F(GlyphText, DrawsInsideTheMeasuredCellWithItsTopLeftAtThePoint) {
    const SIZE extent = MeasureGlyphText(canvas.dc(), u"0012345");
    ASSERT_GT(extent.cx, 0);
    ASSERT_GT(extent.cy, 0);
    const int x0 = 20;
    const int y0 = 10;
    ASSERT_LT(x0 + extent.cx, canvas.width());
    ASSERT_LT(y0 + extent.cy, canvas.height());
    EXPECT_TRUE(DrawGlyphText(canvas.dc(), x0, y0, u"0012345"));

    int inked = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.At(x, y) == kPaper) continue;
            ++inked;
            EXPECT_TRUE(x >= x0 && x < x0 + extent.cx && y >= y0 && y < y0 + extent.cy)
                << "ink at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(inked, 0);
}

// Each GDI call failing on its own: drawing reports whether the output call succeeded, measuring
// gives what the extent call left, which started as 0 × 0; a failed placement leaves neither
// anything to draw nor anything to measure.
TEST_F(GlyphText, ReportsTheFailuresOfItsCalls) {
    const SIZE measured = MeasureGlyphText(canvas.dc(), u"0012345");
    ASSERT_GT(measured.cx, 0);
    const struct {
        const char* failing;
        bool drawn;
        bool measures;
    } cases[] = {
        {"ExtTextOutW", false, true},
        {"GetTextExtentPointI", true, false},
        {"GetCharacterPlacementW", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        ASSERT_TRUE(PvwInjectFailure(c.failing, 0, 100));
        const bool drawn = DrawGlyphText(canvas.dc(), 5, 5, u"0012345");
        const SIZE extent = MeasureGlyphText(canvas.dc(), u"0012345");
        PvwClearInjectedFailures();
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(extent.cx, c.measures ? measured.cx : 0);
        EXPECT_EQ(extent.cy, c.measures ? measured.cy : 0);
    }
}

TEST_F(GlyphText, MeasuresWithWhateverFontIsSelected) {
    const SIZE large = MeasureGlyphText(canvas.dc(), u"0012345");
    HFONT small = MakeTestFont(-12, u"Liberation Sans");
    ASSERT_NE(small, nullptr);
    HGDIOBJ previous = SelectObject(canvas.dc(), small);
    const SIZE measured = MeasureGlyphText(canvas.dc(), u"0012345");
    SelectObject(canvas.dc(), previous);
    DeleteObject(small);
    EXPECT_LT(measured.cx, large.cx);
    EXPECT_LT(measured.cy, large.cy);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), font);  // nothing selected by the functions
}

// Four characters outside the Basic Multilingual Plane: eight code units, four glyphs. The fixture
// font draws U+1D7CF as its "1" and gives every glyph index an advance, so a run measured or drawn
// over more glyphs than the placement reported comes out wider, whatever the slots it never wrote
// hold; the underline shows the drawn run's width.
TEST(GlyphTextCount, DrawsAndMeasuresThePlacedGlyphsNotTheCodeUnits) {
    test_fonts::FixtureFonts fonts;
    const WideString pairs = u"\U0001D7CF\U0001D7CF\U0001D7CF\U0001D7CF";
    const WideString plain = u"1111";
    ASSERT_EQ(pairs.size(), 8u);
    HFONT font = MakeTestFont(-20, test_fonts::kEveryGlyphFamily, 1);
    ASSERT_NE(font, nullptr);

    auto draw = [&](const WideString& text, SIZE* extent) {
        HostCanvas canvas(200, 40, kPaper);
        HGDIOBJ displaced = SelectObject(canvas.dc(), font);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(0, 0, 0));
        *extent = MeasureGlyphText(canvas.dc(), text);
        EXPECT_TRUE(DrawGlyphText(canvas.dc(), 10, 5, text));
        SelectObject(canvas.dc(), displaced);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) pixels.push_back(canvas.At(x, y));
        }
        return pixels;
    };
    SIZE pairsExtent = {};
    SIZE plainExtent = {};
    const std::vector<COLORREF> pairsPixels = draw(pairs, &pairsExtent);
    const std::vector<COLORREF> plainPixels = draw(plain, &plainExtent);
    DeleteObject(font);

    ASSERT_GT(plainExtent.cx, 0);
    EXPECT_EQ(pairsExtent.cx, plainExtent.cx);
    EXPECT_EQ(pairsExtent.cy, plainExtent.cy);
    ASSERT_EQ(pairsPixels.size(), plainPixels.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pairsPixels.size(); ++i) {
        differing += pairsPixels[i] != plainPixels[i];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(std::count(plainPixels.begin(), plainPixels.end(), kPaper),
              static_cast<std::ptrdiff_t>(plainPixels.size()));

    // The calls themselves: eight code units placed as four glyphs, and four measured and drawn.
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    draw(pairs, &pairsExtent);
    std::string record(PvwTraceEnd(nullptr, 0), '\0');
    PvwTraceEnd(record.data(), static_cast<UINT>(record.size()));
    std::istringstream lines(record);
    std::vector<std::string> glyphCalls;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("GetCharacterPlacementW(", 0) == 0) glyphCalls.push_back(line);
        if (line.rfind("GetTextExtentPointI(", 0) == 0) glyphCalls.push_back(line);
        if (line.rfind("ExtTextOutW(", 0) == 0) glyphCalls.push_back(line);
    }
    ASSERT_EQ(glyphCalls.size(), 4u) << record;
    EXPECT_NE(glyphCalls[0].find("count=8, maxextent=0, flags=0x10, nglyphs=8->4)"),
              std::string::npos)
        << glyphCalls[0];
    EXPECT_NE(glyphCalls[1].find(", count=4) -> 1"), std::string::npos) << glyphCalls[1];
    EXPECT_NE(glyphCalls[3].find(", count=4, dx=none) -> 1"), std::string::npos) << glyphCalls[3];
}

}  // namespace
