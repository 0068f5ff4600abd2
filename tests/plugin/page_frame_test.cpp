// The page rectangle fitted into the image with the paper's proportions, extreme sizes included
// (run under UndefinedBehaviorSanitizer in the sanitizer build: every conversion must be defined).
#include "preview/page_frame.h"

#include <gtest/gtest.h>

#include <climits>

#include "plugin_test_support.h"

namespace {

using plugin_test::HostCanvas;
using plugin_test::OpenPreview;

struct PageCase {
    SIZE image;
    SIZE paper;
    RECT page;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << "image " << c.image.cx << "x" << c.image.cy << " paper " << c.paper.cx << "x"
         << c.paper.cy;
}

class CalcPageRect : public ::testing::TestWithParam<PageCase> {};

TEST_P(CalcPageRect, FitsThePageAlongThePapersOrientation) {
    const PageCase& c = GetParam();
    OpenPreview preview;
    RECT page = {0, 0, 0, 0};
    preview.CalcPageRect(c.image, c.paper, page);
    EXPECT_EQ(page.left, c.page.left);
    EXPECT_EQ(page.top, c.page.top);
    EXPECT_EQ(page.right, c.page.right);
    EXPECT_EQ(page.bottom, c.page.bottom);
}

constexpr LONG kMax = INT_MAX;
constexpr LONG kMin = INT_MIN;

INSTANTIATE_TEST_SUITE_P(
    Layouts, CalcPageRect,
    ::testing::Values(
        // Portrait fills the height, landscape and square fill the width; the far side is
        // trunc(start + length), and nothing is corrected when the page leaves the image.
        PageCase{{300, 200}, {11690, 16533}, {89, 10, 210, 180}},
        PageCase{{300, 200}, {16533, 11690}, {10, 4, 280, 195}},
        PageCase{{200, 300}, {11690, 16533}, {4, 10, 195, 280}},
        PageCase{{100, 100}, {5, 5}, {10, 15, 80, 85}},
        PageCase{{122, 200}, {11690, 16533}, {0, 10, 121, 180}},  // left 0: no numbering later
        PageCase{{300, 200}, {5, 5}, {10, -35, 280, 235}},
        // Extreme paper ratios.
        PageCase{{300, 200}, {1, kMax}, {149, 10, 150, 180}},
        PageCase{{300, 200}, {kMax, 1}, {10, 99, 280, 100}},
        // Sums of the image size that leave 32 bits, and lengths that leave the range: clamped.
        PageCase{{kMax, kMax}, {11690, 16533}, {314530443, 10, 1832953203, 2147483627}},
        PageCase{{kMin, kMin}, {11690, 16533}, {-314530422, 10, -1832953225, kMin}},
        PageCase{{300, 200}, {kMin, -1}, {kMin, 10, kMax, 180}},
        PageCase{{300, 200}, {-1, kMin}, {10, kMin, 280, kMax}},
        PageCase{{kMax, kMax}, {kMax, kMax}, {10, 15, 2147483627, 2147483632}},
        PageCase{{kMin, kMin}, {kMin, kMin}, {10, 15, kMin, kMin}}));

TEST(CalcPageRect, LeavesThePageUntouchedForAZeroDimension) {
    OpenPreview preview;
    for (const auto& [image, paper] : {std::pair<SIZE, SIZE>{{0, 200}, {11690, 16533}},
                                       {{300, 0}, {11690, 16533}},
                                       {{300, 200}, {0, 16533}},
                                       {{300, 200}, {11690, 0}}}) {
        RECT page = {1, 2, 3, 4};
        preview.CalcPageRect(image, paper, page);
        EXPECT_EQ(page.left, 1);
        EXPECT_EQ(page.top, 2);
        EXPECT_EQ(page.right, 3);
        EXPECT_EQ(page.bottom, 4);
    }
}

// A page at the edge of the coordinate range: the shadow's offset and the clip region's inset
// must saturate instead of overflowing, and the paint completes.
class EdgePagePreview : public OpenPreview {
  public:
    void CalcPageRect(const SIZE&, const SIZE&, RECT& page) override {
        page = {kMax - 1, kMax - 1, kMax, kMax};
    }
    void DrawNumberGrid(HDC, const WideString&, const SIZE&, const RECT&, const SIZE&, const POINT&,
                        const SIZE&, const SIZE&) override {
        ++grids;
    }
    int grids = 0;
};

TEST(Draw, APageAtTheEdgeOfTheCoordinateRangeStaysDefined) {
    HostCanvas host(40, 30);
    ASSERT_TRUE(host.valid());
    EdgePagePreview preview;
    preview.SetParameters({{u"secretnumbering_number", u"7"}});
    preview.Paint(host.dc());
    EXPECT_EQ(preview.grids, 2);
    EXPECT_EQ(host.At(0, 0), kBackgroundColor);
    EXPECT_EQ(host.At(39, 29), kBackgroundColor);
}

TEST(DrawFilledRect, FillsInsideAndOutlinesTheEdgePixelsExcludingRightAndBottom) {
    HostCanvas host(20, 20, RGB(9, 9, 9));
    ASSERT_TRUE(host.valid());
    const auto before = plugin_test::GdiCounts::Now();
    DrawFilledRect(host.dc(), RECT{2, 3, 12, 10}, RGB(200, 100, 50), RGB(1, 2, 3));
    EXPECT_EQ(plugin_test::GdiCounts::Now(), before);  // pen and brush deleted
    EXPECT_EQ(host.At(2, 3), RGB(1, 2, 3));
    EXPECT_EQ(host.At(11, 9), RGB(1, 2, 3));
    EXPECT_EQ(host.At(5, 5), RGB(200, 100, 50));
    EXPECT_EQ(host.At(12, 5), RGB(9, 9, 9));
    EXPECT_EQ(host.At(5, 10), RGB(9, 9, 9));
    EXPECT_EQ(host.At(1, 3), RGB(9, 9, 9));
    // The device context keeps its own pen and brush.
    EXPECT_EQ(GetCurrentObject(host.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(host.dc(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
}

}  // namespace
