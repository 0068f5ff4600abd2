// Copies of the number that cannot reach the drawable area are not handed to GDI. The picture must
// be exactly the one that outputting every copy of the grid gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "preview/numbering.h"
#include "preview/text/glyph_text.h"

namespace {

using plugin_test::HostCanvas;
using plugin_test::OpenPreview;
using plugin_test::SettingsList;

// The grid as the pattern defines it: every copy goes to the text output, visible or not.
class EveryCopyPreview : public OpenPreview {
  public:
    void DrawNumberGrid(HDC dc, const WideString& text, const SIZE& extent, const RECT& page,
                        const SIZE& /*paper*/, const POINT& origin, const SIZE& rowStep,
                        const SIZE& columnStep) override {
        if (dc == nullptr) return;
        ForEachGridCell(extent, page, origin, rowStep, columnStep,
                        [&](std::int32_t x, std::int32_t y) { DrawGlyphText(dc, x, y, text); });
    }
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
    EveryCopyPreview literal;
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

}  // namespace
