// Copies of the number that cannot reach the drawable area are not handed to GDI. The picture must
// be exactly the one that outputting every copy of the grid gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "preview/numbering.h"
#include "preview/text/glyph_text.h"
#include "tests/fonts/fixture_fonts.h"

namespace {

using plugin_test::HostCanvas;
using plugin_test::OpenPreview;
using plugin_test::SettingsList;

// The grid as the pattern defines it: without a margin every copy goes to the text output,
// visible or not; with one, the copies the preview's culling keeps at that margin.
class GridPreview : public OpenPreview {
  public:
    GridPreview() = default;
    explicit GridPreview(std::function<std::int64_t(const SIZE&)> margin)
        : margin_(std::move(margin)) {}
    void DrawNumberGrid(HDC dc, const WideString& text, const SIZE& extent, const RECT& page,
                        const SIZE& /*paper*/, const POINT& origin, const SIZE& rowStep,
                        const SIZE& columnStep) override {
        if (dc == nullptr) return;
        std::optional<DrawableArea> drawable;
        if (margin_) drawable.emplace(dc, extent, margin_(extent));
        ForEachGridCell(extent, page, origin, rowStep, columnStep,
                        [&](std::int32_t x, std::int32_t y) {
                            if (!drawable || drawable->MayShow(x, y)) DrawGlyphText(dc, x, y, text);
                        });
    }

  private:
    std::function<std::int64_t(const SIZE&)> margin_;
};

struct VisibilityCase {
    const char* name;
    int width;
    int height;
    std::vector<std::pair<const char16_t*, const char16_t*>> settings;
};

void PrintTo(const VisibilityCase& c, std::ostream* out) { *out << c.name; }

std::vector<COLORREF> PaintWith(PreviewImage& preview, const VisibilityCase& c) {
    SettingsList list;
    for (const auto& [key, value] : c.settings) list.Add(key, value);
    HostCanvas host(c.width, c.height);
    preview.SetParameters(list.Map());
    preview.Paint(host.dc());
    std::vector<COLORREF> pixels;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) pixels.push_back(host.At(x, y));
    }
    return pixels;
}

class GridVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(GridVisibility, SkippingInvisibleCopiesChangesNoPixel) {
    OpenPreview skipping;
    GridPreview literal;
    const std::vector<COLORREF> expected = PaintWith(literal, GetParam());
    const std::vector<COLORREF> actual = PaintWith(skipping, GetParam());
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) differing += actual[i] != expected[i];
    EXPECT_EQ(differing, 0u);
}

const std::u16string kLongNumber(400, u'7');

INSTANTIATE_TEST_SUITE_P(
    Pictures, GridVisibility,
    ::testing::Values(
        VisibilityCase{"default_300x200", 300, 200, {{u"secretnumbering_number", u"0012345"}}},
        VisibilityCase{"red_light_large_1200x900",
                       1200,
                       900,
                       {{u"secretnumbering_number", u"0012345"},
                        {u"secretnumbering_color", u"red"},
                        {u"secretnumbering_density", u"light"},
                        {u"secretnumbering_size", u"large"}}},
        // A square sheet: the page runs past the top and bottom of the image.
        VisibilityCase{"square_page_past_the_image",
                       300,
                       200,
                       {{u"secretnumbering_number", u"0012345"},
                        {u"documentsize_x", u"5500"},
                        {u"documentsize_y", u"5500"}}},
        // A small card: a large font whose accents and descenders overhang their cells.
        VisibilityCase{"overhanging_glyphs_on_a_card",
                       400,
                       300,
                       {{u"secretnumbering_number", u"\u00C5j\u00C9g\u0152y"},
                        {u"secretnumbering_size", u"large"},
                        {u"documentsize_x", u"3000"},
                        {u"documentsize_y", u"2000"}}},
        VisibilityCase{"long_number_text",
                       600,
                       400,
                       {{u"secretnumbering_number", kLongNumber.c_str()},
                        {u"documentsize_x", u"8500"},
                        {u"documentsize_y", u"5500"}}}),
    [](const ::testing::TestParamInfo<VisibilityCase>& tested) { return tested.param.name; });

// Which cells the culling keeps: those whose cell, widened by the margin, meets the clip box; none
// when the clip region is empty; every one when the clip box cannot be read, since nothing is
// known then.
TEST(DrawableArea, KeepsTheCellsThatMeetTheWidenedClipBox) {
    HostCanvas host(200, 100);
    ASSERT_TRUE(host.valid());
    const SIZE extent = {30, 10};
    const std::int64_t margin = 5;
    struct Cell {
        std::int32_t x, y;
        bool shows;
    };
    const struct {
        const char* name;
        RECT clip;  // empty: an empty clip region
        std::vector<Cell> cells;
    } cases[] = {
        // The box (20, 10, 120, 70) widened to (15, 5, 125, 75), against 30 × 10 cells.
        {"clip box",
         {20, 10, 120, 70},
         {{-14, 30, true},
          {-15, 30, false},
          {124, 30, true},
          {125, 30, false},
          {50, -4, true},
          {50, -5, false},
          {50, 74, true},
          {50, 75, false}}},
        {"empty clip", {40, 40, 40, 40}, {{40, 40, false}, {0, 0, false}, {-30, -10, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HRGN region = CreateRectRgn(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        SelectClipRgn(host.dc(), region);
        const DrawableArea drawable(host.dc(), extent, margin);
        SelectClipRgn(host.dc(), nullptr);
        DeleteObject(region);
        for (const Cell& cell : c.cells) {
            EXPECT_EQ(drawable.MayShow(cell.x, cell.y), cell.shows) << cell.x << ", " << cell.y;
        }
    }

    // GetClipBox fails on a device context that does not exist.
    const DrawableArea unknown(nullptr, extent, margin);
    for (const POINT& cell : {POINT{0, 0}, POINT{-100000, 100000}}) {
        EXPECT_TRUE(unknown.MayShow(cell.x, cell.y)) << cell.x << ", " << cell.y;
    }
}

// The number drawn in the overhang fixture, whose every glyph has ink three cell heights beyond its
// cell on all four sides: within the culling margin of two cell heights and 16 pixels for cells up
// to 16 pixels high, and beyond any smaller margin.
template <class Preview>
class InOverhangFont : public Preview {
  public:
    using Preview::Preview;
    LOGFONTW& MakeFont(LOGFONTW& font, const RECT& page, const SIZE& paper,
                       std::int32_t size) override {
        Preview::MakeFont(font, page, paper, size);
        std::char_traits<char16_t>::copy(
            font.lfFaceName, test_fonts::kOverhangFamily,
            std::char_traits<char16_t>::length(test_fonts::kOverhangFamily) + 1);
        return font;
    }
};

std::size_t Differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
    return differing;
}

class OverhangCulling : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(OverhangCulling, TheMarginHoldsTheFarthestInkAndNoLessWould) {
    test_fonts::FixtureFonts fonts;
    InOverhangFont<GridPreview> literal;
    const std::vector<COLORREF> expected = PaintWith(literal, GetParam());
    InOverhangFont<OpenPreview> skipping;
    EXPECT_EQ(Differing(PaintWith(skipping, GetParam()), expected), 0u);

    const struct {
        const char* name;
        std::function<std::int64_t(const SIZE&)> margin;
    } smaller[] = {
        {"2 * height", [](const SIZE& extent) { return std::int64_t{2} * extent.cy; }},
        {"height + 16", [](const SIZE& extent) { return std::int64_t{extent.cy} + 16; }},
        {"16", [](const SIZE&) { return std::int64_t{16}; }},
        {"2", [](const SIZE&) { return std::int64_t{2}; }},
    };
    for (const auto& [name, margin] : smaller) {
        InOverhangFont<GridPreview> culling(margin);
        EXPECT_GT(Differing(PaintWith(culling, GetParam()), expected), 0u) << "margin " << name;
    }
}

// Cells of 14 and 12 pixels: the ink reaches about 40 and 35 pixels out, within the margins of 44
// and 40, and beyond each smaller one tried.
INSTANTIATE_TEST_SUITE_P(Pictures, OverhangCulling,
                         ::testing::Values(VisibilityCase{"square_sheet_small",
                                                          400,
                                                          300,
                                                          {{u"secretnumbering_number", u"12"},
                                                           {u"secretnumbering_size", u"small"},
                                                           {u"documentsize_x", u"5500"},
                                                           {u"documentsize_y", u"5500"}}},
                                           VisibilityCase{"card_middle",
                                                          400,
                                                          300,
                                                          {{u"secretnumbering_number", u"12"},
                                                           {u"documentsize_x", u"8500"},
                                                           {u"documentsize_y", u"5500"}}}),
                         [](const ::testing::TestParamInfo<VisibilityCase>& tested) {
                             return tested.param.name;
                         });

// Each copy takes its text's length from the grid's budget, an empty text counting as one unit;
// a copy that no longer fits is not drawn, nor any after it.
TEST(GridBudget, TakesCopiesWhileTheirTextFits) {
    const struct {
        std::size_t length;
        std::int64_t codeUnits;
        int copies;
    } cases[] = {
        {10, 35, 3}, {10, 30, 3}, {10, 29, 2}, {10, 9, 0}, {0, 2, 2}, {1, 0, 0},
    };
    for (const auto& c : cases) {
        GridBudget budget(c.length, c.codeUnits);
        int copies = 0;
        while (copies < 100 && budget.Take()) ++copies;
        EXPECT_EQ(copies, c.copies) << c.length << " units against " << c.codeUnits;
        EXPECT_FALSE(budget.Take());
    }
}

// The budget is far beyond any text a person writes: even a million-digit number on the default
// sheet, at the smallest usual preview, draws every copy that can show.
TEST(GridBudget, LeavesAMillionDigitNumberWhole) {
    std::u16string digits;
    for (int i = 0; i < 100000; ++i) digits += u"1234567890";
    const VisibilityCase c{
        "million_digits", 300, 200, {{u"secretnumbering_number", digits.c_str()}}};
    GridPreview unbounded(&DrawableArea::MarginFor);
    OpenPreview bounded;
    const std::vector<COLORREF> expected = PaintWith(unbounded, c);
    OpenPreview blank;
    const VisibilityCase none{"no_number", 300, 200, {{u"secretnumbering_number", u""}}};
    ASSERT_GT(Differing(PaintWith(blank, none), expected), 0u);  // the digits show
    EXPECT_EQ(Differing(PaintWith(bounded, c), expected), 0u);
}

// A cut keeps the text up to the limit and never parts a surrogate pair; a lone surrogate is a
// character of its own and may be cut after.
TEST(DrawnTextLength, KeepsTheTextUpToTheLimitWithoutPartingASurrogatePair) {
    const std::u16string pair = u"\U0001F600";  // a high and a low surrogate
    const struct {
        const char* name;
        std::u16string text;
        std::size_t limit;
        std::size_t drawn;
    } cases[] = {
        {"empty", u"", 4, 0},
        {"shorter than the limit", u"abc", 4, 3},
        {"as long as the limit", u"abcd", 4, 4},
        {"longer", u"abcdef", 4, 4},
        {"a pair across the cut", u"abc" + pair + u"d", 4, 3},
        {"a pair ending at the cut", u"ab" + pair + u"d", 4, 4},
        {"a lone high surrogate before the cut",
         u"abc\xD800"
         u"d",
         4, 4},
        {"a lone low surrogate after the cut", u"abcd\xDC00", 4, 4},
        {"a limit of nothing", u"ab", 0, 0},
        {"the preview's own limit", std::u16string(kLongestDrawnText + 1, u'7'), kLongestDrawnText,
         kLongestDrawnText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrawnTextLength(c.text, c.limit), c.drawn) << c.name;
    }
    EXPECT_EQ(DrawnTextLength(std::u16string(kLongestDrawnText + 1, u'7')), kLongestDrawnText);
    // A million-digit number is still drawn whole.
    EXPECT_EQ(DrawnTextLength(std::u16string(1000000, u'7')), 1000000u);
}

// A number text longer than the limit paints exactly as its first part would: what lies past the
// cut is neither measured (it would widen the column step and so move the second grid, whose copy
// over the page shows the text's middle) nor drawn. On a business card the digits are legible.
TEST(DrawContent, PaintsALongerNumberAsItsDrawnPart) {
    std::u16string drawn;
    while (drawn.size() < kLongestDrawnText) drawn += u"1234567890";
    drawn.resize(kLongestDrawnText);
    const std::u16string given = drawn + std::u16string(100001, u'W');
    const auto card = [](const char* name, const char16_t* number) {
        return VisibilityCase{name,
                              300,
                              200,
                              {{u"secretnumbering_number", number},
                               {u"documentsize_x", u"8500"},
                               {u"documentsize_y", u"5500"}}};
    };
    OpenPreview reference;
    const std::vector<COLORREF> expected = PaintWith(reference, card("drawn part", drawn.c_str()));
    OpenPreview blank;
    ASSERT_GT(Differing(PaintWith(blank, card("no number", u"")), expected), 0u);
    OpenPreview preview;
    EXPECT_EQ(Differing(PaintWith(preview, card("given", given.c_str())), expected), 0u);
}

}  // namespace
