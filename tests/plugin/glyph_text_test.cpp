// Text measured and drawn as the glyph run of the selected font: what is measured is what is drawn.
#include "preview/text/glyph_text.h"

#include <gtest/gtest.h>

#include "plugin_test_support.h"

namespace {

using plugin_test::HostCanvas;

constexpr COLORREF kPaper = RGB(255, 255, 255);

HFONT MakeTestFont(LONG height, const char16_t* face) {
    LOGFONTW font = {};
    font.lfHeight = height;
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

}  // namespace
