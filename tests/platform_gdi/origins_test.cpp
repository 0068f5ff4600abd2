// The window and viewport origins of a DC: a logical point (x, y) is the device point
// (x − window.x + viewport.x, y − window.y + viewport.y), for BitBlt's two points, the pixel calls,
// Rectangle and the clip box; the clip region itself stays in device pixels.
#include <climits>
#include <string>
#include <vector>

#include "gdi_test_support.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

// Its blue of 30 sets it apart from every SourceColour, whose blue is 5, so an untouched pixel
// can't pass for a copied one.
constexpr COLORREF kBackground = RGB(10, 20, 30);

// Each pixel of an 8 × 8 source gets its own colour, with red and green at most 7 · 20 = 140. A
// block copied from one pixel too far left or right therefore shows up as a wrong colour.
COLORREF SourceColour(int x, int y) { return RGB(x * 20, y * 20, 5); }

// Both calls set absolute origins, so their order doesn't matter and nothing is left of an earlier
// setting.
void SetOrigins(HDC dc, POINT viewport, POINT window) {
    EXPECT_TRUE(SetViewportOrgEx(dc, viewport.x, viewport.y, nullptr));
    EXPECT_TRUE(SetWindowOrgEx(dc, window.x, window.y, nullptr));
}

// The device positions are written out by hand instead of computed, so a case doesn't repeat the
// formula it checks. Origins move a block but don't scale it, so width and height serve for both
// logical and device pixels.
struct Blit {
    const char* name;
    POINT targetViewport, targetWindow, sourceViewport, sourceWindow;
    int x, y, width, height, sourceX, sourceY;
    // Where the block lands in device pixels of the target, and the source device pixel copied to
    // its top-left corner (before clipping).
    int deviceX, deviceY, sourceDeviceX, sourceDeviceY;
};

TEST(GdiOrigins, BlockTransfersTakeLogicalPointsOnBothSides) {
    // In "target viewport and window" logical (0, 0) lands on (0 − 1 + 3, 0 + 2 + 1) = (2, 3). In
    // "source viewport" the copy starts at source pixel (2 − 1, 2 + 1) = (1, 3).
    const std::vector<Blit> cases = {
        {"no origins", {0, 0}, {0, 0}, {0, 0}, {0, 0}, 1, 2, 3, 2, 4, 5, 1, 2, 4, 5},
        {"target viewport", {3, 1}, {0, 0}, {0, 0}, {0, 0}, 1, 2, 3, 2, 4, 5, 4, 3, 4, 5},
        {"target window", {0, 0}, {1, -2}, {0, 0}, {0, 0}, 1, 2, 3, 2, 4, 5, 0, 4, 4, 5},
        {"target viewport and window",
         {3, 1},
         {1, -2},
         {0, 0},
         {0, 0},
         0,
         0,
         2,
         1,
         0,
         0,
         2,
         3,
         0,
         0},
        {"source window", {0, 0}, {0, 0}, {0, 0}, {2, 0}, 0, 0, 2, 1, 2, 0, 0, 0, 0, 0},
        {"source viewport", {0, 0}, {0, 0}, {-1, 1}, {0, 0}, 0, 0, 3, 3, 2, 2, 0, 0, 1, 3},
        {"partly above and left of the target",
         {0, 0},
         {5, 5},
         {0, 0},
         {0, 0},
         3,
         3,
         4,
         4,
         1,
         1,
         -2,
         -2,
         1,
         1},
    };
    for (const Blit& c : cases) {
        SCOPED_TRACE(c.name);
        // Both canvases are new for each case, so no origins or pixels carry over from the one
        // before.
        Canvas source(8, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) source.Set(x, y, SourceColour(x, y));
        }
        Canvas target(8, 8, kBackground);
        SetOrigins(target.dc(), c.targetViewport, c.targetWindow);
        SetOrigins(source.dc(), c.sourceViewport, c.sourceWindow);
        EXPECT_TRUE(BitBlt(target.dc(), c.x, c.y, c.width, c.height, source.dc(), c.sourceX,
                           c.sourceY, SRCCOPY));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The scan covers only the target's own pixels, which clips the block. With
                // deviceX = −2 and width 4, only columns 0 and 1 count as inside.
                const bool inside = x >= c.deviceX && x < c.deviceX + c.width && y >= c.deviceY &&
                                    y < c.deviceY + c.height;
                // Clipping must not shift the picture. In the case at (−2, −2), target pixel (0,
                // 0) shows source pixel (0 + 2 + 1, 0 + 2 + 1) = (3, 3), not the block's corner
                // (1, 1).
                const COLORREF expected = inside ? SourceColour(x - c.deviceX + c.sourceDeviceX,
                                                                y - c.deviceY + c.sourceDeviceY)
                                                 : kBackground;
                EXPECT_EQ(target.At(x, y), expected) << x << ", " << y;
            }
        }
    }
}

TEST(GdiOrigins, PixelsRectanglesFillsAndTheClipBoxAreLogical) {
    Canvas canvas(8, 8, kBackground);
    HDC dc = canvas.dc();
    // Starts at −1 so that the zeros checked below must have been written by the call.
    POINT previous{-1, -1};
    EXPECT_TRUE(SetViewportOrgEx(dc, 3, 1, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    EXPECT_TRUE(SetWindowOrgEx(dc, 1, -2, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    POINT viewport{}, window{};
    EXPECT_TRUE(GetViewportOrgEx(dc, &viewport));
    EXPECT_TRUE(GetWindowOrgEx(dc, &window));
    EXPECT_EQ(viewport.x, 3);
    EXPECT_EQ(viewport.y, 1);
    EXPECT_EQ(window.x, 1);
    EXPECT_EQ(window.y, -2);

    // Logical (0, 0) is device (2, 3).
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
    // At takes device pixels and GetPixel logical ones, so the two checks together pin down where
    // the point went.
    EXPECT_EQ(canvas.At(2, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, -2, -3), kBackground);  // device (0, 0)
    EXPECT_EQ(GetPixel(dc, 6, 5), CLR_INVALID);    // device (8, 8)

    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
    {
        // Without a pen there is no outline, and the fill stops one pixel short of the right and
        // bottom edges. The inner block ends before DeleteObject because GDI doesn't delete a
        // brush that is still selected.
        Selection pen(dc, GetStockObject(NULL_PEN));
        Selection fill(dc, brush);
        EXPECT_TRUE(Rectangle(dc, 1, 1, 4, 4));  // fills logical [1, 3) × [1, 3)
    }
    DeleteObject(brush);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Logical [1, 3) moved by (2, 3) is device [3, 5) × [4, 6).
            const bool filled = x >= 3 && x < 5 && y >= 4 && y < 6;
            EXPECT_EQ(canvas.At(x, y) == RGB(0, 0, 200), filled) << x << ", " << y;
        }
    }
    // WHITENESS reads no source, so the source DC may be null.
    EXPECT_TRUE(BitBlt(dc, 4, 3, 1, 1, nullptr, 0, 0, WHITENESS));  // device (6, 6)
    EXPECT_EQ(canvas.At(6, 6), RGB(255, 255, 255));
    EXPECT_EQ(canvas.CountPixels(RGB(255, 255, 255)), 1);

    // The clip region is in device pixels; the box comes back in logical ones.
    RECT box{};
    // With no clip region set, the box is the whole bitmap: device 0 to 8 becomes −2 to 6 across
    // and −3 to 5 down.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, -2);
    EXPECT_EQ(box.top, -3);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(box.bottom, 5);
    // Device 2 to 6 comes back as logical 0 to 4 across and −1 to 3 down. SelectClipRgn copies the
    // region, so the handle still has to be deleted here.
    HRGN region = CreateRectRgn(2, 2, 6, 6);
    EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, -1);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 3);
    // Windows documents -1 for a pixel outside the clip region; Wine sets it and answers the
    // colour.
    if (!test_support::UnderWine()) {
        EXPECT_EQ(SetPixel(dc, -1, -1, RGB(1, 1, 1)), CLR_INVALID);  // device (1, 2): clipped
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(region);
}

TEST(GdiOrigins, FarOriginsDrawNothingAndBadArgumentsFail) {
    Canvas source(4, 4, RGB(1, 2, 3));
    Canvas target(4, 4, kBackground);
    // The two origins differ by 4294967295, more than 32 bits of signed range. A sum that wrapped
    // would move points by just −1 or +1 and draw on the canvas; the true position lies far
    // outside it.
    for (const auto& [viewport, window] :
         {std::pair<POINT, POINT>{{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}},
          {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}}}) {
        SetOrigins(target.dc(), viewport, window);
        EXPECT_TRUE(BitBlt(target.dc(), INT_MAX, INT_MIN, 4, 4, source.dc(), 0, 0, SRCCOPY));
        // The huge extent would cover most of the canvas if the origin wrapped, and black pixels
        // would then lower the background count at the end.
        EXPECT_TRUE(BitBlt(target.dc(), 0, 0, INT_MAX, INT_MAX, nullptr, 0, 0, BLACKNESS));
        // Windows documents -1 for a pixel it cannot set; Wine answers the colour.
        if (!test_support::UnderWine()) {
            EXPECT_EQ(SetPixel(target.dc(), INT_MIN, INT_MAX, RGB(1, 1, 1)), CLR_INVALID);
        }
        EXPECT_EQ(GetPixel(target.dc(), 0, 0), CLR_INVALID);
        EXPECT_TRUE(Rectangle(target.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX));
        RECT box{};
        // Only the kind of region is checked, because the box's logical edges lie beyond what a
        // LONG can hold.
        EXPECT_EQ(GetClipBox(target.dc(), &box), SIMPLEREGION);
        // The target is put back within reach, so that only the source's origins can keep the next
        // transfer from drawing.
        SetOrigins(target.dc(), {0, 0}, {0, 0});
        // The source's origins move the source block out of reach just the same.
        SetOrigins(source.dc(), viewport, window);
        EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 4, 4, source.dc(), 0, 0, SRCCOPY));
        SetOrigins(source.dc(), {0, 0}, {0, 0});
    }
    // Counted after both rounds: the calls report success, yet all 4 · 4 pixels keep their colour.
    EXPECT_EQ(target.CountPixels(kBackground), 16);

    // The 7s must survive the failing calls, which shows that they don't write to the point.
    POINT point{7, 7};
    HDC bad = reinterpret_cast<HDC>(0x777);
    EXPECT_FALSE(SetViewportOrgEx(bad, 1, 1, &point));
    EXPECT_FALSE(SetWindowOrgEx(bad, 1, 1, &point));
    EXPECT_FALSE(GetViewportOrgEx(bad, &point));
    EXPECT_FALSE(GetWindowOrgEx(bad, &point));
    EXPECT_EQ(point.x, 7);
    // The null-point checks stay last so that skipping them leaves the checks above in force.
    PVW_SKIP_UNDER_WINE("Wine's GetViewportOrgEx and GetWindowOrgEx fault on a null point");
    EXPECT_FALSE(GetViewportOrgEx(target.dc(), nullptr));
    EXPECT_FALSE(GetWindowOrgEx(target.dc(), nullptr));
}

}  // namespace
}  // namespace pvw::gdi::test
