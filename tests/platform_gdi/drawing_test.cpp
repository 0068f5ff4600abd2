// Drawing: the pixel coverage of Rectangle, clipping of every call, BitBlt clipping and format
// conversion, GetPixel and SetPixel.
#include <climits>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "gdi_test_support.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

// These tests paint into small in-memory canvases through GDI calls and then check the result
// pixel by pixel. Rectangle results are turned into rows of characters and compared with pictures
// written in the source, while the copy tests compute for each target pixel which source pixel it
// should hold. Canvas reads its pixels straight from memory, so a stray write outside a clip
// region still shows. Tables of cases run through one loop, with a trace naming the failing row.
// Where Wine answers differently from Windows, a test is skipped or leaves out the cases
// concerned.
constexpr COLORREF kBackground = RGB(10, 20, 30);
// Background, pen and brush colours have to differ from one another, because Picture tells pixels
// apart by colour alone.
constexpr COLORREF kPen = RGB(200, 0, 0);
constexpr COLORREF kBrush = RGB(0, 0, 200);

// A picture of the canvas: '.' background, 'P' pen, 'B' brush.
std::vector<std::string> Picture(const Canvas& canvas) {
    // One string per canvas row with y = 0 first, so that the rows line up with the expected
    // pictures as they are written in the tests.
    std::vector<std::string> rows;
    for (int y = 0; y < canvas.height(); ++y) {
        std::string row;
        for (int x = 0; x < canvas.width(); ++x) {
            const COLORREF pixel = canvas.At(x, y);
            // A pixel of a fourth colour becomes '?'. No expected picture holds that character
            // when it is compared, so a wrong colour fails instead of passing for background.
            row += pixel == kBackground ? '.' : pixel == kPen ? 'P' : pixel == kBrush ? 'B' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Draws with a pen (or the null pen) and a brush (or the null brush) selected, then puts the
// DC's own objects back.
void DrawRectangle(HDC dc, int left, int top, int right, int bottom, bool withPen, bool withBrush,
                   int penStyle = PS_SOLID, int penWidth = 1) {
    // Leaving the pen out means selecting the stock NULL_PEN. Selecting nothing would keep the
    // DC's default black pen, which draws an outline of its own.
    HPEN pen =
        withPen ? CreatePen(penStyle, penWidth, kPen) : static_cast<HPEN>(GetStockObject(NULL_PEN));
    HBRUSH brush =
        withBrush ? CreateSolidBrush(kBrush) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    {
        // The inner block ends the selections before the deletions below. Each guard puts the
        // displaced object back at the closing brace; without that, DeleteObject would meet a pen
        // or brush still selected in the DC, which Windows refuses to delete.
        Selection penSelection(dc, pen);
        Selection brushSelection(dc, brush);
        EXPECT_TRUE(Rectangle(dc, left, top, right, bottom));
    }
    // Only a pen made here is deleted here. The null pen is a stock object, which this function
    // does not own.
    if (withPen) {
        EXPECT_TRUE(DeleteObject(pen));
    }
    if (withBrush) {
        EXPECT_TRUE(DeleteObject(brush));
    }
}

// One call of Rectangle and the picture it should leave on an 8 × 6 canvas.
struct RectangleCase {
    const char* name;
    // Passed to Rectangle as they stand, so a row may give the corners in swapped order or far off
    // the canvas.
    int left, top, right, bottom;
    bool pen;
    bool brush;
    // An empty vector stands for a canvas left wholly untouched, which spares those rows six lines
    // of dots.
    std::vector<std::string> expected;
    // Comes last and has a default, so that a row names it only when the width is not 1.
    int penWidth = 1;
};

// Every case starts from a fresh canvas, so no pixel of an earlier rectangle can help a later one
// to pass.
TEST(GdiRectangle, PixelCoverageAsWindowsDrawsIt) {
    // The picture for corners 1,1 and 6,5. The right and bottom coordinates are exclusive, so the
    // shape covers columns 1 to 5 and rows 1 to 4: a one-pixel frame around a fill of 3 × 2.
    const std::vector<std::string> frame = {
        "........",  //
        ".PPPPP..",  //
        ".PBBBP..",  //
        ".PBBBP..",  //
        ".PPPPP..",  //
        "........",
    };
    // Two rows worth tracing: from -2,-2 to 3,3 the far edges lie on column 2 and row 2, so those
    // two edges show and the near ones are cut off. From INT_MIN to INT_MAX the width does not fit
    // in an int, and the edges lie off the canvas, which leaves brush in all 48 pixels.
    const RectangleCase cases[] = {
        // Right column and bottom row excluded; the pen on the edge pixels inside.
        {"pen and brush", 1, 1, 6, 5, true, true, frame},
        {"inverted corners", 6, 5, 1, 1, true, true, frame},
        {"inverted horizontally", 6, 1, 1, 5, true, true, frame},
        // Width 0 is the cosmetic pen: one pixel, like width 1.
        {"pen of width 0", 1, 1, 6, 5, true, true, frame, 0},
        // Without a pen the fill loses one column and one row more.
        {"null pen",
         1,
         1,
         6,
         5,
         false,
         true,
         {"........", ".BBBB...", ".BBBB...", ".BBBB...", "........", "........"}},
        {"null brush",
         1,
         1,
         6,
         5,
         true,
         false,
         {"........", ".PPPPP..", ".P...P..", ".P...P..", ".PPPPP..", "........"}},
        {"one pixel wide",
         2,
         1,
         3,
         5,
         true,
         true,
         {"........", "..P.....", "..P.....", "..P.....", "..P.....", "........"}},
        {"two pixels high",
         1,
         1,
         4,
         3,
         true,
         true,
         {"........", ".PPP....", ".PPP....", "........", "........", "........"}},
        {"zero width", 3, 1, 3, 5, true, true, {}},
        {"zero height", 1, 2, 6, 2, true, true, {}},
        {"null pen, one pixel wide", 2, 1, 3, 5, false, true, {}},
        {"off the top left",
         -2,
         -2,
         3,
         3,
         true,
         true,
         {"BBP.....", "BBP.....", "PPP.....", "........", "........", "........"}},
        {"far beyond every edge",
         INT_MIN,
         INT_MIN,
         INT_MAX,
         INT_MAX,
         true,
         true,
         {"BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB"}},
        {"far away", INT_MAX - 3, INT_MAX - 3, INT_MAX, INT_MAX, true, true, {}},
    };
    const std::vector<std::string> untouched(6, "........");
    for (const RectangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(8, 6, kBackground);
        // ASSERT leaves the whole test, as there would be no bitmap to draw on or read from.
        ASSERT_TRUE(canvas.valid());
        DrawRectangle(canvas.dc(), c.left, c.top, c.right, c.bottom, c.pen, c.brush, PS_SOLID,
                      c.penWidth);
        // An empty expectation is replaced by the untouched picture here; compared as it is, it
        // would differ from the six rows that Picture returns.
        EXPECT_EQ(Picture(canvas), c.expected.empty() ? untouched : c.expected);
    }
}

// PS_INSIDEFRAME keeps a thick pen within the rectangle's bounds. From 0,0 to 7,6 the shape covers
// columns 0 to 6 and rows 0 to 5. Two pixels of pen on each side leave columns 2 to 4 and rows 2
// to 3 for the brush, and column 7 stays background.
TEST(GdiRectangle, InsideFramePenGrowsInward) {
    Canvas canvas(8, 6, kBackground);
    DrawRectangle(canvas.dc(), 0, 0, 7, 6, true, true, PS_INSIDEFRAME, 2);
    const std::vector<std::string> expected = {
        "PPPPPPP.", "PPPPPPP.", "PPBBBPP.", "PPBBBPP.", "PPPPPPP.", "PPPPPPP.",
    };
    EXPECT_EQ(Picture(canvas), expected);
}

// Nothing is selected first, so the call uses the objects a new DC starts with. The rectangle is 3
// × 3 pixels: 0,0 is on the outline, 1,1 is its single inner pixel, and 3,3 lies just past the
// exclusive corner.
TEST(GdiRectangle, DefaultObjectsDrawBlackOutlineAndWhiteFill) {
    Canvas canvas(4, 4, kBackground);
    EXPECT_TRUE(Rectangle(canvas.dc(), 0, 0, 3, 3));
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(3, 3), kBackground);
}

TEST(GdiPens, StylesOutsideTheKnownOnesAreRefused) {
    PVW_SKIP_UNDER_WINE(
        "Wine makes a pen of any style number; Windows documents the known styles only");
    EXPECT_EQ(CreatePen(99, 1, 0), nullptr);
    EXPECT_EQ(CreatePen(-1, 1, 0), nullptr);
    // PS_NULL is in the list too: a pen that draws nothing is still an object of type OBJ_PEN and
    // has to be deleted like the others.
    for (int style : {PS_SOLID, PS_DASH, PS_NULL, PS_INSIDEFRAME}) {
        HPEN pen = CreatePen(style, 0, 0);
        EXPECT_NE(pen, nullptr);
        EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
        EXPECT_TRUE(DeleteObject(pen));
    }
}

// Each call is asked to cover the whole canvas, so whatever stays background was held back by the
// clip and not by the call's own extents.
TEST(GdiClipping, EveryDrawingCallIsClippedToTheRegion) {
    Canvas canvas(8, 6, kBackground);
    // Filled with the pen colour, so that copied pixels show up as 'P' in the picture.
    Canvas source(8, 6, kPen);
    HDC dc = canvas.dc();
    // Right and bottom are exclusive as with Rectangle: the region holds columns 2 to 5 and rows 1
    // to 3, the block marked in the picture below.
    HRGN region = CreateRectRgn(2, 1, 6, 4);
    ASSERT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
    // The DC keeps its own copy: deleting the region changes nothing.
    EXPECT_TRUE(DeleteObject(region));
    // Here '?' is a placeholder, replaced by the character a call should leave inside the clip
    // before anything is compared.
    const std::vector<std::string> insideOnly = {
        "........", "..????..", "..????..", "..????..", "........", "........",
    };
    // Compares the whole canvas and then wipes it, so it has to run straight after each drawing
    // call; the next call then starts from plain background again.
    auto expectClipped = [&](const char* call, char inside) {
        SCOPED_TRACE(call);
        std::vector<std::string> expected = insideOnly;
        for (auto& row : expected) {
            for (char& pixel : row) pixel = pixel == '?' ? inside : pixel;
        }
        EXPECT_EQ(Picture(canvas), expected);
        canvas.Fill(kBackground);
    };

    // The outline would fall on columns 0 and 7 and rows 0 and 5, all outside the clip, so the
    // visible part is brush alone.
    DrawRectangle(dc, 0, 0, 8, 6, true, true);
    expectClipped("Rectangle", 'B');
    EXPECT_TRUE(BitBlt(dc, 0, 0, 8, 6, source.dc(), 0, 0, SRCCOPY));
    expectClipped("BitBlt", 'P');
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            // Windows documents CLR_INVALID (-1) outside the clip region; Wine ignores the
            // clip and reads and writes the pixel.
            if (test_support::UnderWine() && !inside) continue;
            // The Wine exit above has to come before this write, since a pixel written outside the
            // clip would spoil the picture compared after the loop. Writing before reading matters
            // as well: GetPixel then has to return the new colour and not the background.
            EXPECT_EQ(SetPixel(dc, x, y, kPen), inside ? kPen : CLR_INVALID);
            EXPECT_EQ(GetPixel(dc, x, y), inside ? kPen : CLR_INVALID);
        }
    }
    expectClipped("SetPixel", 'P');

    // A pen edge inside the clip is drawn where it crosses it.
    DrawRectangle(dc, 3, 0, 8, 6, true, true);
    // The left edge on column 3 lies inside the clip and shows in rows 1 to 3, followed by brush
    // in columns 4 and 5. The right edge on column 7 and the horizontal edges on rows 0 and 5 are
    // cut off.
    EXPECT_EQ(Picture(canvas), (std::vector<std::string>{"........", "...PBB..", "...PBB..",
                                                         "...PBB..", "........", "........"}));
    canvas.Fill(kBackground);

    // An empty region clips everything away; no region clips nothing.
    HRGN empty = CreateRectRgn(4, 4, 4, 4);
    // A region without area is still a valid clip, and selecting it differs from passing null: it
    // lets nothing through, where null lifts the clip.
    EXPECT_EQ(SelectClipRgn(dc, empty), NULLREGION);
    DrawRectangle(dc, 0, 0, 8, 6, true, true);
    // The calls report success though no pixel changes: being clipped away is not an error.
    // WHITENESS reads no source, hence the null DC.
    EXPECT_TRUE(BitBlt(dc, 0, 0, 8, 6, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(Picture(canvas), std::vector<std::string>(6, "........"));
    EXPECT_TRUE(DeleteObject(empty));
    EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
    EXPECT_TRUE(BitBlt(dc, 0, 0, 8, 6, source.dc(), 0, 0, SRCCOPY));
    // The full copy shows that the clip is really gone, since any region left over would keep some
    // background.
    EXPECT_EQ(Picture(canvas), std::vector<std::string>(6, "PPPPPPPP"));
}

TEST(GdiClipping, RegionsAndClipBoxes) {
    PVW_SKIP_UNDER_WINE(
        "Wine's clip box of a region wholly outside the bitmap is not empty (20,20 to 8,6)");
    const struct {
        int left, top, right, bottom;
        // Expected from both GetRgnBox and SelectClipRgn; the answer of GetClipBox is derived from
        // clipBox instead.
        int type;
        RECT box;      // GetRgnBox
        RECT clipBox;  // GetClipBox on an 8 × 6 canvas
    } cases[] = {
        {1, 2, 5, 4, SIMPLEREGION, {1, 2, 5, 4}, {1, 2, 5, 4}},
        {5, 4, 1, 2, SIMPLEREGION, {1, 2, 5, 4}, {1, 2, 5, 4}},  // corners swapped
        {-5, -5, 3, 100, SIMPLEREGION, {-5, -5, 3, 100}, {0, 0, 3, 6}},
        {3, 3, 3, 9, NULLREGION, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {20, 20, 30, 30, SIMPLEREGION, {20, 20, 30, 30}, {0, 0, 0, 0}},
    };
    // One canvas serves all rows, so a new clip has to replace the old one. If the two were
    // intersected, the third row would see just a part of 1,2 to 5,4 and not 0,0 to 3,6.
    Canvas canvas(8, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        HRGN region = CreateRectRgn(c.left, c.top, c.right, c.bottom);
        // Starts at -1 so that a call which leaves the box unwritten fails even in the row that
        // expects zeros.
        RECT box{-1, -1, -1, -1};
        EXPECT_EQ(GetRgnBox(region, &box), c.type);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
        // The answer describes the region itself and not what is visible of it: 20,20 to 30,30
        // gives SIMPLEREGION here, while GetClipBox below reports NULLREGION for the same clip.
        EXPECT_EQ(SelectClipRgn(canvas.dc(), region), c.type);
        RECT clip{-1, -1, -1, -1};
        // Testing the width is enough, because the empty boxes in the table are all zeros.
        const bool visible = c.clipBox.right > c.clipBox.left;
        EXPECT_EQ(GetClipBox(canvas.dc(), &clip), visible ? SIMPLEREGION : NULLREGION);
        EXPECT_EQ(clip.left, c.clipBox.left);
        EXPECT_EQ(clip.top, c.clipBox.top);
        EXPECT_EQ(clip.right, c.clipBox.right);
        EXPECT_EQ(clip.bottom, c.clipBox.bottom);
        EXPECT_TRUE(DeleteObject(region));
    }
    RECT box{};
    EXPECT_EQ(GetClipBox(canvas.dc(), nullptr), ERROR);
    EXPECT_EQ(GetRgnBox(nullptr, &box), ERROR);
}

// The source pattern: every pixel tells where it came from.
COLORREF SourcePixel(int64_t x, int64_t y) {
    // Adding 1 makes 0,0 give RGB(1, 1, 50). The blue of 50 sets the pattern apart from the
    // background, whose blue is 30. RGB keeps one byte per channel, so the colours stay unique for
    // coordinates below 255.
    return RGB(static_cast<int>(x) + 1, static_cast<int>(y) + 1, 50);
}

TEST(GdiBitBlt, CopyIsClippedToBothSurfaces) {
    // For example, a copy to -1,-1 puts source pixel 1,1 at target 0,0, and a copy from -2,-1 puts
    // source pixel 0,0 at target 2,1. The block starting at INT_MIN with extent INT_MAX ends at
    // -1, before the first pixel, so it changes nothing. BitBlt has to report success in each of
    // these cases.
    const struct {
        int x, y, width, height, sourceX, sourceY;
    } cases[] = {
        {1, 1, 2, 2, 1, 0},
        {-1, -1, 4, 3, 0, 0},
        {0, 0, 4, 3, -2, -1},
        {4, 3, 10, 10, 2, 1},
        {10, 10, 3, 3, 0, 0},
        {0, 0, 3, 3, 4, 0},
        {INT_MAX - 1, 0, 10, 10, 0, 0},
        {0, 0, INT_MAX, INT_MAX, 0, 0},
        {2, 2, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
        {1, 1, -3, 2, 0, 0},
        {1, 1, 2, -3, 0, 0},
    };
    // Negative extents: Wine mirrors the block as StretchBlt would; Windows documents BitBlt's
    // extents as a width and a height only.
    const std::size_t rows = test_support::UnderWine() ? std::size(cases) - 2 : std::size(cases);
    // Smaller than the 6 × 5 target in both directions, so a block can run off the source while it
    // is still on the target.
    const int sourceWidth = 4, sourceHeight = 3;
    Canvas source(sourceWidth, sourceHeight);
    for (int y = 0; y < sourceHeight; ++y) {
        for (int x = 0; x < sourceWidth; ++x) source.Set(x, y, SourcePixel(x, y));
    }
    // The span drops rows from the end of the table, so the two with a negative extent have to
    // stay last.
    for (const auto& c : std::span(cases, rows)) {
        SCOPED_TRACE(testing::Message()
                     << "dest " << c.x << "," << c.y << " size " << c.width << "x" << c.height
                     << " source " << c.sourceX << "," << c.sourceY);
        Canvas target(6, 5, kBackground);
        EXPECT_TRUE(BitBlt(target.dc(), c.x, c.y, c.width, c.height, source.dc(), c.sourceX,
                           c.sourceY, SRCCOPY));
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                // Computed in 64 bits because the table goes to the limits of int: 0 - INT_MIN is
                // 2147483648, which an int cannot hold.
                const int64_t fromX = int64_t{x} - c.x + c.sourceX;
                const int64_t fromY = int64_t{y} - c.y + c.sourceY;
                // A negative extent makes this false everywhere: with x = 1 and width = -3 a pixel
                // would need x >= 1 and x < -2. The target is then expected to stay background.
                const bool inBlock = x >= c.x && int64_t{x} < int64_t{c.x} + c.width && y >= c.y &&
                                     int64_t{y} < int64_t{c.y} + c.height;
                const bool inSource =
                    fromX >= 0 && fromX < sourceWidth && fromY >= 0 && fromY < sourceHeight;
                // SourcePixel is evaluated only for coordinates inside the source, so its casts to
                // int lose nothing.
                EXPECT_EQ(target.At(x, y),
                          inBlock && inSource ? SourcePixel(fromX, fromY) : kBackground)
                    << "at " << x << "," << y;
            }
        }
    }
}

// Source and target share their pixels, so the result must look as if the whole block had been
// read before the first write. Moving 0,0 to 1,1, the pixel at 2,2 has to receive the old value of
// 1,1, which the same copy overwrites.
TEST(GdiBitBlt, OverlappingCopyWithinOneBitmap) {
    // Blocks of whole rows too, which lie in one span of memory.
    const struct {
        // Rows of four numbers move a 4 × 4 block; the longer ones give the full width of 5 and
        // their own height.
        int x, y, sourceX, sourceY, width = 4, height = 4;
    } moves[] = {{1, 1, 0, 0},       {0, 0, 1, 1},       {1, 0, 0, 0},
                 {0, 1, 0, 0},       {0, 0, 0, 1},       {0, 1, 0, 0, 5, 4},
                 {0, 0, 0, 1, 5, 4}, {0, 2, 0, 1, 5, 2}, {0, 1, 0, 3, 5, 2}};
    // Row order decides whether a move down the picture goes up or down in memory, so each move
    // runs both ways.
    for (auto order : {Canvas::TopDown, Canvas::BottomUp}) {
        for (const auto& move : moves) {
            SCOPED_TRACE(testing::Message() << (order == Canvas::TopDown ? "top-down" : "bottom-up")
                                            << " from " << move.sourceX << "," << move.sourceY
                                            << " to " << move.x << "," << move.y);
            Canvas canvas(5, 5, kBackground, order);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 5; ++x) canvas.Set(x, y, SourcePixel(x, y));
            }
            EXPECT_TRUE(BitBlt(canvas.dc(), move.x, move.y, move.width, move.height, canvas.dc(),
                               move.sourceX, move.sourceY, SRCCOPY));
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const bool moved = x >= move.x && x < move.x + move.width && y >= move.y &&
                                       y < move.y + move.height;
                    // Pixels outside the block must keep their own pattern. For the move from row
                    // 1 to row 2 with height 2, rows 2 and 3 show the old rows 1 and 2, and row 1
                    // stays as it was.
                    const COLORREF expected =
                        moved ? SourcePixel(x - move.x + move.sourceX, y - move.y + move.sourceY)
                              : SourcePixel(x, y);
                    EXPECT_EQ(canvas.At(x, y), expected) << "at " << x << "," << y;
                }
            }
        }
    }
}

// Whole rows copied between two bitmaps of one width, each row order to each: a block of rows is
// one span of memory in each, running the same way or not.
TEST(GdiBitBlt, WholeRowsBetweenBitmapsOfOneWidth) {
    // The blocks lie within the four rows of both bitmaps, so clipping plays no part. In 2, 1, 1
    // target row 2 takes source row 1.
    const struct {
        int y, sourceY, height;
    } blocks[] = {{0, 0, 4}, {1, 0, 2}, {0, 2, 2}, {2, 1, 1}, {1, 1, 3}};
    for (auto targetOrder : {Canvas::TopDown, Canvas::BottomUp}) {
        for (auto sourceOrder : {Canvas::TopDown, Canvas::BottomUp}) {
            for (const auto& block : blocks) {
                SCOPED_TRACE(
                    testing::Message()
                    << (sourceOrder == Canvas::TopDown ? "top-down" : "bottom-up") << " to "
                    << (targetOrder == Canvas::TopDown ? "top-down" : "bottom-up") << ", rows "
                    << block.sourceY << " to " << block.y << " x" << block.height);
                Canvas source(5, 4, kBackground, sourceOrder);
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 5; ++x) source.Set(x, y, SourcePixel(x, y));
                }
                Canvas target(5, 4, kBackground, targetOrder);
                EXPECT_TRUE(BitBlt(target.dc(), 0, block.y, 5, block.height, source.dc(), 0,
                                   block.sourceY, SRCCOPY));
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 5; ++x) {
                        // Columns need no test, because the copied block is as wide as the
                        // bitmaps.
                        const bool moved = y >= block.y && y < block.y + block.height;
                        EXPECT_EQ(target.At(x, y),
                                  moved ? SourcePixel(x, y - block.y + block.sourceY) : kBackground)
                            << "at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(GdiBitBlt, MonochromeAndColourConvertAsWindowsDoes) {
    // White, black, white, black.
    const unsigned char bits[] = {0b10100000, 0};
    // CreateBitmap expects rows padded to 16 bits, hence the second byte for four pixels. The
    // highest bit is the leftmost pixel and a set bit is white.
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, bits);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(monoDc, mono);

    // Monochrome to colour: black takes the destination's text colour, white its background.
    Canvas colour(4, 1, kBackground);
    SetTextColor(colour.dc(), kPen);
    SetBkColor(colour.dc(), kBrush);
    EXPECT_TRUE(BitBlt(colour.dc(), 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY));
    EXPECT_EQ(colour.At(0, 0), kBrush);
    EXPECT_EQ(colour.At(1, 0), kPen);
    EXPECT_EQ(colour.At(2, 0), kBrush);
    EXPECT_EQ(colour.At(3, 0), kPen);

    // Colour to monochrome: the source's background colour becomes white, all else black.
    colour.Set(0, 0, RGB(1, 2, 3));
    // White in the colour bitmap, yet expected to turn black: what counts is equality with the
    // background colour, not brightness.
    colour.Set(1, 0, RGB(255, 255, 255));
    colour.Set(2, 0, RGB(1, 2, 3));
    // One step of blue away from the background colour, so only an exact match may turn white.
    colour.Set(3, 0, RGB(1, 2, 4));
    // This time the colour is taken from the source DC, where the copy above used the colours of
    // the destination; both happen to be the same DC here.
    SetBkColor(colour.dc(), RGB(1, 2, 3));
    EXPECT_TRUE(BitBlt(monoDc, 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(monoDc, 2, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(monoDc, 3, 0), RGB(0, 0, 0));

    // Takes the bitmap out of the DC, so that it is selected nowhere when it is deleted.
    SelectObject(monoDc, stock);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(GdiBitBlt, RasterOperations) {
    Canvas canvas(4, 4, kBackground);
    EXPECT_TRUE(BitBlt(canvas.dc(), 1, 1, 2, 2, nullptr, 0, 0, BLACKNESS));
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(3, 3), kBackground);
    // From -5 with extent 7 the block ends before 2, so on the canvas it covers columns and rows 0
    // and 1. Pixel 1,1 turns from black to white and 2,2 keeps its black.
    EXPECT_TRUE(BitBlt(canvas.dc(), -5, -5, 7, 7, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));
    // SRCCOPY needs a source; the other operations are known too (raster_operations_test.cpp):
    // SRCPAINT of a block onto itself leaves it as it was.
    EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(canvas.dc(), 0, 0, 4, 4, canvas.dc(), 0, 0, SRCPAINT));
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));
}

TEST(GdiPixels, GetAndSetOutsideTheSurfaceAndOnMonochrome) {
    Canvas canvas(3, 2, kBackground);
    // One point just past each edge of the 3 × 2 canvas, then one at the limits of int.
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{3, 0}, std::pair{0, 2},
                        std::pair{INT_MIN, INT_MAX}}) {
        EXPECT_EQ(GetPixel(canvas.dc(), x, y), CLR_INVALID);
        // Windows documents -1 for a pixel it cannot set; Wine answers the colour.
        if (test_support::UnderWine()) continue;
        EXPECT_EQ(SetPixel(canvas.dc(), x, y, kPen), CLR_INVALID);
    }
    // The last pixel in both directions, next to the refused 3,0 and 0,2, shows that the bounds
    // are exclusive.
    EXPECT_EQ(GetPixel(canvas.dc(), 2, 1), kBackground);
    EXPECT_EQ(SetPixel(canvas.dc(), 2, 1, kPen), kPen);
    EXPECT_EQ(canvas.At(2, 1), kPen);

    // A monochrome bitmap stores the nearer of black and white and says which it stored.
    HDC dc = CreateCompatibleDC(nullptr);
    // A new memory DC holds a monochrome bitmap, so one compatible with it is monochrome too, not
    // in the screen's format.
    HBITMAP mono = CreateCompatibleBitmap(dc, 2, 1);
    HGDIOBJ stock = SelectObject(dc, mono);
    // The return value is the colour stored, not the one asked for: grey 200 comes back as white
    // and grey 100 as black.
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(200, 200, 200)), RGB(255, 255, 255));
    EXPECT_EQ(SetPixel(dc, 1, 0, RGB(100, 100, 100)), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    SelectObject(dc, stock);
    DeleteDC(dc);
    DeleteObject(mono);
}

}  // namespace
}  // namespace pvw::gdi::test
