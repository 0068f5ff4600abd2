// The numbering pattern: the gap, the grid walk, the staggering of the second grid, and how
// DrawContent prepares and restores the canvas.
#include "preview/numbering.h"

#include <gtest/gtest.h>
#include <pvw_trace.h>

#include <climits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "plugin_test_support.h"
#include "preview/text/glyph_text.h"

namespace {

using plugin_test::GdiCounts;
using plugin_test::HostCanvas;
using plugin_test::OpenPreview;
using Cell = std::pair<int, int>;

// Keeps the cells in the order they are visited, so comparing the result with a list checks the
// order of the walk as well as the set of cells.
std::vector<Cell> Cells(SIZE extent, RECT page, POINT origin, SIZE rowStep, SIZE columnStep) {
    std::vector<Cell> cells;
    ForEachGridCell(extent, page, origin, rowStep, columnStep,
                    [&](int x, int y) { cells.emplace_back(x, y); });
    return cells;
}

// Builds the expected walk for a column step without a y component: x is the outer loop, so each
// column is complete before the next one starts, and the order of xs is the order of the columns.
std::vector<Cell> Columns(std::initializer_list<int> xs, std::initializer_list<int> ys) {
    std::vector<Cell> cells;
    for (const int x : xs) {
        for (const int y : ys) cells.emplace_back(x, y);
    }
    return cells;
}

TEST(ForEachGridCell, WalksRightThenLeftEachColumnDownwardWithWidthBoundsAllRound) {
    // Page (20, 10, 120, 70), text 30 x 10, gap -2: bounds 170 right, -30 left, 120 down (the
    // width, not the height, is added to the bottom).
    const RECT page = {20, 10, 120, 70};
    // The walk goes right from x = 20 to 148, as 180 would pass 170, then left from the origin to
    // -12, as -44 would pass -30. Each column runs down to y = 101, as 125 would pass 120.
    const SIZE extent = {30, 10};
    const SIZE column = {32, 0};
    const SIZE row = {0, 24};
    EXPECT_EQ(Cells(extent, page, {20, 5}, row, column),
              Columns({20, 52, 84, 116, 148, -12}, {5, 29, 53, 77, 101}));
    // The second grid, half a step over and down.
    EXPECT_EQ(Cells(extent, page, {36, 17}, row, column),
              Columns({36, 68, 100, 132, 164, 4, -28}, {17, 41, 65, 89, 113}));
}

// Moving right adds the whole step (10, 6) to the start and moving left subtracts it. The fourth
// column to the right therefore starts at (40, 24) and the second to the left at (-20, -12), and
// each then goes down by 15.
TEST(ForEachGridCell, EachColumnStartsWhereTheColumnStepHasMovedIt) {
    // A column step with a y component shifts every column's start; no column runs above it.
    const std::vector<Cell> cells = Cells({10, 4}, {0, 0, 20, 10}, {0, 0}, {0, 15}, {10, 6});
    const std::vector<Cell> expected = {{0, 0},    {0, 15},    {0, 30},   {10, 6},   {10, 21},
                                        {10, 36},  {20, 12},   {20, 27},  {30, 18},  {30, 33},
                                        {40, 24},  {40, 39},   {-10, -6}, {-10, 9},  {-10, 24},
                                        {-10, 39}, {-20, -12}, {-20, 3},  {-20, 18}, {-20, 33}};
    EXPECT_EQ(cells, expected);
}

// A zero step would never reach a bound and a negative one would move away from it, so a walk with
// either must end before its first visit. Each case spoils one of the two steps and leaves the
// other usable.
TEST(ForEachGridCell, AStepThatIsNotPositiveVisitsNothing) {
    const RECT page = {20, 10, 120, 70};
    for (const auto& [column, row] : {std::pair<SIZE, SIZE>{{0, 0}, {0, 24}},
                                      {{-32, 0}, {0, 24}},
                                      {{32, 0}, {0, 0}},
                                      {{32, 0}, {0, -24}}}) {
        EXPECT_TRUE(Cells({30, 10}, page, {20, 5}, row, column).empty());
    }
}

// Downward, INT_MIN + INT_MAX = -1 and -1 + INT_MAX = INT_MAX - 1, after which another step would
// overflow and the column ends. A step to the right overflows at once; one to the left gives x =
// -10 and the next would fall below INT_MIN. The left column's start would also lie below the
// range, so it stays at INT_MIN.
TEST(ForEachGridCell, CoordinatesAtTheEdgeOfTheRangeNeitherWrapNorRunAway) {
    const RECT page = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    const std::vector<Cell> cells =
        Cells({INT_MAX, 1}, page, {INT_MAX - 10, INT_MIN}, {0, INT_MAX}, {INT_MAX, INT_MAX});
    const std::vector<Cell> expected = {
        {INT_MAX - 10, INT_MIN}, {INT_MAX - 10, -1}, {INT_MAX - 10, INT_MAX - 1},
        {-10, INT_MIN},          {-10, -1},          {-10, INT_MAX - 1}};
    EXPECT_EQ(cells, expected);
}

// Top and bottom are the page's edges in pixels, and only their difference matters for the gap.
// They are separate fields so that a row can describe an upside-down page or one whose height does
// not fit in 32 bits.
struct GapCase {
    LONG top;
    LONG bottom;
    LONG paperHeight;
    int dpi;
    std::int32_t expected;
};

void PrintTo(const GapCase& c, std::ostream* out) {
    *out << "page " << c.top << ".." << c.bottom << " paper " << c.paperHeight << " dpi " << c.dpi;
}

class Gap : public ::testing::TestWithParam<GapCase> {};

// The page's left and right edges are fixed at 0 and 10 in every case, as the expected gap depends
// on height, paper height and resolution only.
TEST_P(Gap, IsMinusFivePointsScaledToThePage) {
    const GapCase& c = GetParam();
    EXPECT_EQ(ComputeGap(RECT{0, c.top, 10, c.bottom}, c.paperHeight, c.dpi), c.expected);
}

// With q = 16533 / 100 = 165, a page 770 pixels high gives 770 / (1.44 * 165) = 3.24, cut toward
// zero to -3; the same page upside down gives 3. A paper height of 99 or -99 makes q zero, which
// has to yield 0 instead of a division. In the last two rows the height is 4294967295 in size, so
// the result saturates at the end of the range.
INSTANTIATE_TEST_SUITE_P(
    Gaps, Gap,
    ::testing::Values(GapCase{0, 770, 16533, 96, -3},
                      GapCase{0, 170, 16533, 96, 0},  // copies touch
                      // Either side of 1.44 × q pixels (q = 165), where the
                      // gap first reaches a whole pixel: -0.997 and -1.002.
                      GapCase{0, 237, 16533, 96, 0}, GapCase{0, 238, 16533, 96, -1},
                      GapCase{770, 0, 16533, 96, 3}, GapCase{0, 770, 99, 96, 0},  // zero divisors
                      GapCase{0, 770, -99, 96, 0}, GapCase{0, 770, 16533, 0, 0},
                      GapCase{INT_MIN, INT_MAX, 100, 1, INT_MIN},
                      GapCase{INT_MAX, INT_MIN, 100, 1, INT_MAX}));

// A preview drawing on a canvas the test owns (the object must not delete it).
class BorrowedCanvasPreview : public OpenPreview {
  public:
    explicit BorrowedCanvasPreview(HDC canvas) { canvasDC = canvas; }
    // A derived destructor runs before that of its base, so by the time the base cleans up, the
    // borrowed handle is gone from the object and the test's canvas survives.
    ~BorrowedCanvasPreview() override { canvasDC = nullptr; }
};

TEST(GridSteps, FollowTheMeasuredTextAndTheGap) {
    HostCanvas host(300, 200);
    ASSERT_TRUE(host.valid());
    BorrowedCanvasPreview preview(host.dc());
    // The expected gap of -3 and the 3 pixels added to the steps below hold at this resolution
    // only.
    ASSERT_EQ(GetDeviceCaps(host.dc(), LOGPIXELSY), 96);
    LOGFONTW record = {};
    record.lfHeight = -15;
    // Sixteen units are the fifteen characters of the name and its terminator.
    std::char_traits<char16_t>::copy(record.lfFaceName, u"Liberation Sans", 16);
    HFONT font = CreateFontIndirectW(&record);
    // The steps measure the text with whatever font the canvas holds, so the font must be selected
    // before the first call and stay selected until the last.
    HGDIOBJ displaced = SelectObject(host.dc(), font);
    const SIZE text = MeasureGlyphText(host.dc(), u"0012345");
    ASSERT_GT(text.cx, 0);

    const RECT page = {15, 10, 300, 780};  // 770 high: g = -3 at 96 dpi
    const SIZE paper = {11690, 16533};
    // The nines are marks: a method that left a field unwritten would leave a 9 behind and fail
    // the checks on the zero components.
    POINT origin = {9, 9};
    SIZE column = {9, 9};
    SIZE row = {9, 9};
    preview.GetGridOrigin(origin, page, paper, u"0012345");
    preview.GetColumnStep(column, page, paper, u"0012345");
    preview.GetRowStep(row, page, paper, u"0012345");
    EXPECT_EQ(origin.x, 15);
    EXPECT_EQ(origin.y, 10 - text.cy / 2);
    // The gap is subtracted, so a gap of -3 moves the copies 3 pixels apart.
    EXPECT_EQ(column.cx, text.cx + 3);
    EXPECT_EQ(column.cy, 0);
    EXPECT_EQ(row.cx, 0);
    // The row step spans two lines of text with their gaps. Half of it, which is how far the
    // second grid is moved down, is thus exactly one line, and the two grids fill alternate lines.
    EXPECT_EQ(row.cy, (text.cy + 3) * 2);

    // A gap at the bottom of the range: the steps saturate instead of wrapping.
    const RECT tall = {0, INT_MIN, 10, INT_MAX};
    // With a paper height of 100 the gap itself saturates at INT_MIN. Subtracting that from the
    // text size would overflow, as would taking half the text height from a top edge at INT_MIN.
    preview.GetGridOrigin(origin, tall, {1, 100}, u"0012345");
    preview.GetColumnStep(column, tall, {1, 100}, u"0012345");
    preview.GetRowStep(row, tall, {1, 100}, u"0012345");
    EXPECT_EQ(origin.y, INT_MIN);
    EXPECT_EQ(column.cx, INT_MAX);
    EXPECT_EQ(row.cy, INT_MAX);

    // The font must be out of the device context before it is deleted, since GDI objects are not
    // to be deleted while selected.
    SelectObject(host.dc(), displaced);
    DeleteObject(font);
}

TEST(GridSteps, WithoutACanvasTheTextMeasuresNothingAndTheGapIsZero) {
    OpenPreview preview;
    POINT origin = {9, 9};
    SIZE column = {9, 9};
    SIZE row = {9, 9};
    const RECT page = {15, 10, 300, 780};
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    preview.GetGridOrigin(origin, page, {11690, 16533}, u"0012345");
    preview.GetColumnStep(column, page, {11690, 16533}, u"0012345");
    preview.GetRowStep(row, page, {11690, 16533}, u"0012345");
    // The first call, without a buffer, only asks for the length; the second fills the string. The
    // length counts the terminator, which pop_back removes so that the text can be compared whole.
    std::string record(PvwTraceEnd(nullptr, 0), '\0');
    PvwTraceEnd(record.data(), static_cast<UINT>(record.size()));
    record.pop_back();
    // The text is not measured at all; each step still asks the (missing) canvas for its
    // resolution, which gives no gap.
    EXPECT_EQ(record,
              "GetDeviceCaps(null, LOGPIXELSY) -> 0\n"
              "GetDeviceCaps(null, LOGPIXELSY) -> 0\n");
    // With a text height of zero the origin is the page's own corner. Both steps are zero, and
    // ForEachGridCell visits nothing for such steps.
    EXPECT_EQ(std::make_pair(origin.x, origin.y), std::make_pair(15, 10));
    EXPECT_EQ(std::make_pair(column.cx, column.cy), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(row.cx, row.cy), std::make_pair(0, 0));
}

// Fixed grid geometry; records what DrawNumberGrid is asked to draw.
class GridRecorder : public OpenPreview {
  public:
    // Holds copies of the points and sizes, so a call can still be examined after DrawNumbers has
    // returned and its own variables are gone.
    struct Call {
        HDC dc;
        POINT origin;
        SIZE rowStep;
        SIZE columnStep;
        SIZE extent;
    };
    // The three getters write the fixed value to out and also return out, so the caller gets it
    // whichever of the two it reads.
    POINT& GetGridOrigin(POINT& out, const RECT&, const SIZE&, const WideString&) override {
        return out = origin;
    }
    SIZE& GetColumnStep(SIZE& out, const RECT&, const SIZE&, const WideString&) override {
        return out = columnStep;
    }
    SIZE& GetRowStep(SIZE& out, const RECT&, const SIZE&, const WideString&) override {
        return out = rowStep;
    }
    void DrawNumberGrid(HDC dc, const WideString&, const SIZE& extent, const RECT&, const SIZE&,
                        const POINT& at, const SIZE& row, const SIZE& column) override {
        // The values are assigned by position. Row and column steps have the same type, so
        // exchanging them here or in Call would compile and only show up as wrong numbers. The
        // base method is not called, which is why any value will do as a device context.
        calls.push_back({dc, at, row, column, extent});
    }
    POINT origin = {0, 0};
    SIZE columnStep = {0, 0};
    SIZE rowStep = {0, 0};
    std::vector<Call> calls;
};

// The column step comes before the row step here, the reverse of GridRecorder::Call. The last
// field is the origin expected for the second grid.
struct StaggerCase {
    POINT origin;
    SIZE columnStep;
    SIZE rowStep;
    POINT second;
};

void PrintTo(const StaggerCase& c, std::ostream* out) {
    *out << "origin " << c.origin.x << "," << c.origin.y << " column " << c.columnStep.cx << ","
         << c.columnStep.cy << " row " << c.rowStep.cx << "," << c.rowStep.cy;
}

class Stagger : public ::testing::TestWithParam<StaggerCase> {};

// The first grid must start at the given origin unchanged, and both grids must get the same steps;
// only the second origin differs.
TEST_P(Stagger, SecondGridMovesHalfAColumnAcrossAndHalfARowDown) {
    const StaggerCase& c = GetParam();
    GridRecorder preview;
    preview.origin = c.origin;
    preview.columnStep = c.columnStep;
    preview.rowStep = c.rowStep;
    const HDC dc = reinterpret_cast<HDC>(0x1234);  // passed through, never used by the recorder
    preview.DrawNumbers(dc, u"0012345", RECT{20, 10, 120, 70}, SIZE{11690, 16533});
    ASSERT_EQ(preview.calls.size(), 2u);
    for (const GridRecorder::Call& call : preview.calls) {
        EXPECT_EQ(call.dc, dc);
        EXPECT_EQ(call.columnStep.cx, c.columnStep.cx);
        EXPECT_EQ(call.columnStep.cy, c.columnStep.cy);
        EXPECT_EQ(call.rowStep.cx, c.rowStep.cx);
        EXPECT_EQ(call.rowStep.cy, c.rowStep.cy);
        EXPECT_EQ(call.extent.cx, 0);  // no canvas: nothing measured
        EXPECT_EQ(call.extent.cy, 0);
    }
    EXPECT_EQ(preview.calls[0].origin.x, c.origin.x);
    EXPECT_EQ(preview.calls[0].origin.y, c.origin.y);
    EXPECT_EQ(preview.calls[1].origin.x, c.second.x);
    EXPECT_EQ(preview.calls[1].origin.y, c.second.y);
}

// The second row gives 33 / 2 = 16 across and 25 / 2 = 12 down, and ignores the 7 and the 3, which
// lie along the other axis. In the third, -33 / 2 = -16 and -25 / 2 = -12 lead to (4, -7);
// rounding down would give (3, -8). The last row must saturate, since adding half the step would
// overflow.
INSTANTIATE_TEST_SUITE_P(
    Steps, Stagger,
    ::testing::Values(StaggerCase{{20, 5}, {32, 0}, {0, 24}, {36, 17}},
                      StaggerCase{{20, 5}, {33, 7}, {3, 25}, {36, 17}},   // halves truncate
                      StaggerCase{{20, 5}, {-33, 0}, {0, -25}, {4, -7}},  // toward zero
                      StaggerCase{
                          {INT_MAX, INT_MAX}, {INT_MAX, 0}, {0, INT_MAX}, {INT_MAX, INT_MAX}}));

// The recorder with a canvas the test owns (the object must not delete it).
class BorrowedGridRecorder : public GridRecorder {
  public:
    explicit BorrowedGridRecorder(HDC canvas) { canvasDC = canvas; }
    ~BorrowedGridRecorder() override { canvasDC = nullptr; }
};

// The extent handed to the grid is measured on the object's canvas, whatever device context the
// grid is drawn on: here the canvas holds a 24-pixel font and the drawing DC its system font.
TEST(DrawNumbers, MeasuresOnTheCanvasWhicheverDeviceContextItDrawsOn) {
    HostCanvas canvas(100, 50);
    HostCanvas other(100, 50);
    ASSERT_TRUE(canvas.valid());
    ASSERT_TRUE(other.valid());
    LOGFONTW record = {};
    record.lfHeight = -24;
    std::char_traits<char16_t>::copy(record.lfFaceName, u"Liberation Sans", 16);
    HFONT font = CreateFontIndirectW(&record);
    HGDIOBJ displaced = SelectObject(canvas.dc(), font);
    const SIZE onCanvas = MeasureGlyphText(canvas.dc(), u"0012345");
    // If both device contexts measured the same width, the checks below would pass whichever of
    // them was used.
    ASSERT_NE(onCanvas.cx, MeasureGlyphText(other.dc(), u"0012345").cx);
    {
        // The inner scope ends the preview while the canvas and its font still exist.
        BorrowedGridRecorder preview(canvas.dc());
        preview.DrawNumbers(other.dc(), u"0012345", RECT{20, 10, 120, 70}, SIZE{11690, 16533});
        ASSERT_EQ(preview.calls.size(), 2u);
        for (const GridRecorder::Call& call : preview.calls) {
            EXPECT_EQ(call.dc, other.dc());
            EXPECT_EQ(call.extent.cx, onCanvas.cx);
            EXPECT_EQ(call.extent.cy, onCanvas.cy);
        }
    }
    SelectObject(canvas.dc(), displaced);
    DeleteObject(font);
}

// Records the size value DrawContent hands to MakeFont, and can make the colour lookup fail.
class ContentProbe : public BorrowedCanvasPreview {
  public:
    using BorrowedCanvasPreview::BorrowedCanvasPreview;
    LOGFONTW& MakeFont(LOGFONTW& font, const RECT& page, const SIZE& paper,
                       std::int32_t size) override {
        // Recorded before the font is made, so the list also shows whether DrawContent got as far
        // as asking for a font at all.
        sizes.push_back(size);
        return PreviewImage::MakeFont(font, page, paper, size);
    }
    COLORREF GetNumberColor() override {
        // Stands for any exception thrown in the middle of DrawContent, at a point where no grid
        // has been drawn yet.
        if (failColor) throw std::bad_alloc();
        return PreviewImage::GetNumberColor();
    }
    void DrawNumberGrid(HDC dc, const WideString& text, const SIZE& extent, const RECT& page,
                        const SIZE& paper, const POINT& origin, const SIZE& row,
                        const SIZE& column) override {
        ++grids;
        // The font and the clip must be read here, during the drawing, because DrawContent has put
        // both back by the time it returns. Each grid overwrites them, so the values left are
        // those of the last one.
        selectedFont = GetCurrentObject(canvasDC, OBJ_FONT);
        clip = GetClipBox(canvasDC, &clipBox);
        PreviewImage::DrawNumberGrid(dc, text, extent, page, paper, origin, row, column);
    }
    std::vector<std::int32_t> sizes;
    bool failColor = false;
    int grids = 0;
    HGDIOBJ selectedFont = nullptr;
    // Starts as ERROR so that a run in which no grid was drawn cannot pass for one with a simple
    // clip region.
    int clip = ERROR;
    RECT clipBox = {};
};

// The page has no zero coordinate and the paper no zero dimension, since a single zero would make
// DrawContent leave without numbering.
class DrawContentTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(host.valid()); }
    HostCanvas host{300, 200};
    const RECT page = {89, 10, 210, 180};
    const SIZE paper = {11690, 16533};
};

TEST_F(DrawContentTest, TakesTheSizeWordExactlyWithSeventyAsFallback) {
    ContentProbe probe(host.dc());
    for (const char16_t* word : {u"small", u"middle", u"large", u"Large", u"", u"huge"}) {
        probe.SetParameters({{u"secretnumbering_size", word}});
        probe.DrawContent(host.dc(), page, paper);
    }
    probe.SetParameters({{u"unrelated", u"1"}});
    probe.DrawContent(host.dc(), page, paper);
    // The words match by exact case: "large" gives 90 but "Large" falls back to 70. Every run
    // records a size although none has a number text, so the font is made even when there is
    // nothing to draw.
    EXPECT_EQ(probe.sizes, (std::vector<std::int32_t>{50, 70, 90, 70, 70, 70, 70}));
    EXPECT_EQ(probe.grids, 0);  // no number text
}

// Each case sets just one of the six values to zero. Unlike a missing number text, a zero or a
// null device context ends the work before MakeFont, which is why no size is recorded.
TEST_F(DrawContentTest, AZeroPageCoordinateOrPaperDimensionMeansNoNumbering) {
    ContentProbe probe(host.dc());
    probe.SetParameters({{u"secretnumbering_number", u"0012345"}});
    for (const auto& [rect, size] : {std::pair<RECT, SIZE>{{0, 10, 121, 180}, {11690, 16533}},
                                     {{89, 0, 210, 180}, {11690, 16533}},
                                     {{89, 10, 0, 180}, {11690, 16533}},
                                     {{89, 10, 210, 0}, {11690, 16533}},
                                     {{89, 10, 210, 180}, {0, 16533}},
                                     {{89, 10, 210, 180}, {11690, 0}}}) {
        probe.DrawContent(host.dc(), rect, size);
    }
    probe.DrawContent(nullptr, page, paper);
    EXPECT_TRUE(probe.sizes.empty());
    EXPECT_EQ(probe.grids, 0);
}

TEST_F(DrawContentTest, DrawsWithTheFontInsideThePageAndRestoresTheCanvas) {
    ContentProbe probe(host.dc());
    probe.SetParameters({{u"secretnumbering_number", u"0012345"},
                         {u"secretnumbering_color", u"red"},
                         {u"secretnumbering_density", u"light"}});
    const HGDIOBJ ownFont = GetCurrentObject(host.dc(), OBJ_FONT);
    // Taken after the probe and its settings are in place, so that the comparison covers only what
    // DrawContent itself creates and deletes.
    const GdiCounts before = GdiCounts::Now();
    probe.DrawContent(host.dc(), page, paper);

    EXPECT_EQ(probe.grids, 2);
    EXPECT_NE(probe.selectedFont, ownFont);
    EXPECT_EQ(probe.clip, SIMPLEREGION);
    // The clip is the page (89, 10, 210, 180) drawn in by one pixel on each side, so the copies
    // cannot paint over the page's outermost pixels.
    EXPECT_EQ(probe.clipBox.left, 90);
    EXPECT_EQ(probe.clipBox.top, 11);
    EXPECT_EQ(probe.clipBox.right, 209);
    EXPECT_EQ(probe.clipBox.bottom, 179);

    EXPECT_EQ(GdiCounts::Now(), before);  // font and region deleted
    EXPECT_EQ(GetCurrentObject(host.dc(), OBJ_FONT), ownFont);
    RECT box = {};
    GetClipBox(host.dc(), &box);  // no clip region: the whole bitmap
    EXPECT_EQ(box.right, 300);
    EXPECT_EQ(box.bottom, 200);
    // Background mode and text colour stay as the numbering set them.
    EXPECT_EQ(GetBkMode(host.dc()), TRANSPARENT);
    EXPECT_EQ(GetTextColor(host.dc()), RGB(252, 150, 150));
}

// The exception must not leave DrawContent, and the way out must do the same cleaning up as a
// normal end: the object counts, the selected font and the clip are all compared with the state
// before the call.
TEST_F(DrawContentTest, AFailureEndsTheNumberingAndStillRestoresAndDeletes) {
    ContentProbe probe(host.dc());
    probe.SetParameters({{u"secretnumbering_number", u"0012345"}});
    probe.failColor = true;
    const HGDIOBJ ownFont = GetCurrentObject(host.dc(), OBJ_FONT);
    const GdiCounts before = GdiCounts::Now();
    EXPECT_NO_THROW(probe.DrawContent(host.dc(), page, paper));
    EXPECT_EQ(probe.grids, 0);
    EXPECT_EQ(GdiCounts::Now(), before);
    EXPECT_EQ(GetCurrentObject(host.dc(), OBJ_FONT), ownFont);
    RECT box = {};
    // The clip box is the whole 300 by 200 bitmap again, so no region narrowed to the page remains
    // selected after the failure.
    GetClipBox(host.dc(), &box);
    EXPECT_EQ(box.right, 300);
    EXPECT_EQ(box.bottom, 200);
}

}  // namespace
