// The handle table, device contexts, selection and deletion rules, stock objects and live counts.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gdi_test_support.h"
#include "tests/support/environment.h"
#include "tests/support/gdi_counts.h"
#include "tests/support/wide_text.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

using test_support::GdiCounts;
using test_support::ScopedEnvironment;

// Every handle a caller might wrongly pass: null, deleted, garbage, and HGDI_ERROR.
std::vector<HGDIOBJ> BadHandles() {
    // Created and deleted at once, so the value was a real handle a moment ago and is now stale,
    // which is harder to detect than plain garbage.
    HPEN deletedPen = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(deletedPen);
    HDC deletedDc = CreateCompatibleDC(nullptr);
    DeleteDC(deletedDc);
    // Null is one of the entries, although some calls give it a meaning of its own. Callers test
    // for it before such calls.
    return {nullptr,
            deletedPen,
            deletedDc,
            reinterpret_cast<HGDIOBJ>(0x12345),
            reinterpret_cast<HGDIOBJ>(uintptr_t{0xFFFFFFFF00000001u}),
            HGDI_ERROR};
}

TEST(GdiHandles, BadDeviceContextsGiveTheDocumentedFailureValues) {
    HBRUSH brush = CreateSolidBrush(0);
    HBRUSH wrongKind = brush;  // a valid handle, but not a DC
    std::vector<HGDIOBJ> handles = BadHandles();
    handles.push_back(wrongKind);
    RECT box{};
    for (HGDIOBJ handle : handles) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
        HDC dc = static_cast<HDC>(handle);
        // The pen is a valid stock object, so the failure can come only from the DC. The same goes
        // for the null region passed to SelectClipRgn further down, which a good DC accepts.
        EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
        EXPECT_EQ(SetTextColor(dc, 0x123456), CLR_INVALID);
        // Windows documents CLR_INVALID and GDI_ERROR for the getters; Wine answers 0.
        if (!test_support::UnderWine()) {
            EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
        }
        EXPECT_EQ(SetBkColor(dc, 0x123456), CLR_INVALID);
        EXPECT_EQ(GetBkColor(dc), CLR_INVALID);
        EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
        EXPECT_EQ(GetBkMode(dc), 0);
        EXPECT_EQ(SetTextAlign(dc, TA_BASELINE), static_cast<UINT>(GDI_ERROR));
        if (!test_support::UnderWine()) {
            EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(GDI_ERROR));
        }
        EXPECT_FALSE(Rectangle(dc, 0, 0, 5, 5));
        // The bad handle is both target and source.
        EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
        EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
        EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
        EXPECT_EQ(SelectClipRgn(dc, nullptr), ERROR);
        EXPECT_EQ(GetClipBox(dc, &box), ERROR);
        // For the brush handle in the list this must fail without harming the brush, which is
        // deleted as an ordinary object at the end of the test.
        EXPECT_FALSE(DeleteDC(dc));
        EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
        // Null is left out because CreateCompatibleDC takes it as a request for a DC compatible
        // with the screen, and so it is no bad handle here.
        if (handle != nullptr) {
            EXPECT_EQ(CreateCompatibleDC(dc), nullptr);
            EXPECT_EQ(CreateCompatibleBitmap(dc, 4, 4), nullptr);
        }
    }
    // Succeeds only if the brush came through all the calls made on it as a DC.
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiHandles, BadObjectsGiveTheDocumentedFailureValues) {
    Canvas canvas(4, 4);
    ASSERT_TRUE(canvas.valid());
    std::vector<HGDIOBJ> handles = BadHandles();
    // A DC is not an object for these calls. (Wine's DeleteObject deletes a DC handed to it.)
    if (!test_support::UnderWine()) handles.push_back(canvas.dc());
    BITMAP record{};
    RECT box{};
    for (HGDIOBJ handle : handles) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
        // The reverse of the test above: here the DC is good and the object is bad.
        EXPECT_EQ(SelectObject(canvas.dc(), handle), nullptr);
        EXPECT_FALSE(DeleteObject(handle));
        EXPECT_EQ(GetObjectW(handle, sizeof record, &record), 0);
        EXPECT_EQ(GetRgnBox(static_cast<HRGN>(handle), &box), ERROR);
        if (handle != nullptr) {  // a null region removes the clip
            EXPECT_EQ(SelectClipRgn(canvas.dc(), static_cast<HRGN>(handle)), ERROR);
        }
        // A null buffer and a null header are enough, since the call has to fail on the bitmap
        // handle.
        EXPECT_EQ(GetDIBits(canvas.dc(), static_cast<HBITMAP>(handle), 0, 1, nullptr, nullptr,
                            DIB_RGB_COLORS),
                  0);
        // The canvas DC is no object for the calls above, but it is a live handle with a type, so
        // a type of 0 is not expected of it.
        if (handle != canvas.dc()) {
            EXPECT_EQ(GetObjectType(handle), 0u);
        }
    }
    // The DC still has what it had.
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
}

// A handle kept after deletion must not come to mean a newer object.
TEST(GdiHandles, DeletedHandleStaysInvalidWhenItsSlotIsReused) {
    HPEN first = CreatePen(PS_SOLID, 1, 0);
    ASSERT_TRUE(DeleteObject(first));
    std::vector<HPEN> later;
    // The pens are made right after the deletion and stay alive together, which gives the freed
    // slot many chances to be used again. None of them may receive the old handle value.
    for (int i = 0; i < 16; ++i) later.push_back(CreatePen(PS_SOLID, 1, 0));
    for (HPEN pen : later) EXPECT_NE(pen, first);
    EXPECT_EQ(GetObjectType(first), 0u);
    // Runs while the sixteen pens are alive: if the stale handle reached one of them, this would
    // succeed and the deletion of that pen below would fail.
    EXPECT_FALSE(DeleteObject(first));
    for (HPEN pen : later) EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiHandles, NewMemoryDeviceContextHoldsTheWindowsDefaults) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // OBJ_MEMDC tells a memory DC from a screen DC, which reports OBJ_DC.
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetTextColor(dc), 0x000000u);
    EXPECT_EQ(GetBkColor(dc), 0xFFFFFFu);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    // TA_TOP and TA_LEFT are both 0, so the default alignment is plain 0.
    EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_TOP | TA_LEFT));

    BITMAP bitmap{};
    // GetObjectW returns the number of bytes it wrote, so the full size shows that the record was
    // filled in.
    ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bitmap, &bitmap),
              static_cast<int>(sizeof bitmap));
    EXPECT_EQ(bitmap.bmWidth, 1);
    EXPECT_EQ(bitmap.bmHeight, 1);
    // One bit per pixel is why a bitmap made compatible with a fresh memory DC comes out
    // monochrome until another bitmap is selected.
    EXPECT_EQ(bitmap.bmBitsPixel, 1);
    EXPECT_EQ(bitmap.bmPlanes, 1);

    // No clip region: the clip box is the whole 1 × 1 bitmap.
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right - box.left, 1);
    EXPECT_EQ(box.bottom - box.top, 1);

    // Every memory DC shares the same stock bitmap.
    HDC other = CreateCompatibleDC(dc);
    // The same handle in both DCs, although the second was made compatible with the first.
    // DeleteDC must therefore leave this bitmap alone.
    EXPECT_EQ(GetCurrentObject(other, OBJ_BITMAP), GetCurrentObject(dc, OBJ_BITMAP));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteDC(dc));
    // The first deletion ended the handle, so the second has to fail.
    EXPECT_FALSE(DeleteDC(dc));
}

// The first call to each setter doubles as a check of the defaults, since it returns what a new DC
// held: black text, white background, OPAQUE and top alignment.
TEST(GdiHandles, TextStateSettersReturnThePreviousValue) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetTextColor(dc, 0x112233), 0u);
    // Returns the 0x112233 of the call before, and the getter then shows the new value. A setter
    // returning its own argument would fail here.
    EXPECT_EQ(SetTextColor(dc, 0x445566), 0x112233u);
    EXPECT_EQ(GetTextColor(dc), 0x445566u);
    EXPECT_EQ(SetBkColor(dc, 0x010203), 0xFFFFFFu);
    EXPECT_EQ(GetBkColor(dc), 0x010203u);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, 7), 0);  // not a mode: refused, mode unchanged
    // Still the mode set two calls earlier, so the refused 7 left no trace.
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetTextAlign(dc, TA_BASELINE | TA_CENTER), static_cast<UINT>(TA_TOP));
    EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_BASELINE | TA_CENTER));
    DeleteDC(dc);
}

TEST(GdiHandles, StockObjectsExistAndAreNeverDeleted) {
    // Taken before the first GetStockObject of this test and compared at its end: neither fetching
    // stock objects nor trying to delete them may move the counts.
    const GdiCounts before = GdiCounts::Now();
    for (int index :
         {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
          BLACK_PEN, NULL_PEN, OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT,
          DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT, DC_BRUSH, DC_PEN}) {
        SCOPED_TRACE(index);
        HGDIOBJ stock = GetStockObject(index);
        ASSERT_NE(stock, nullptr);
        // Asking twice gives the same handle, which lets other tests compare GetCurrentObject with
        // GetStockObject directly.
        EXPECT_EQ(GetStockObject(index), stock);
        // Read before the deletion attempt, so that the check after it can show the object is
        // still there and of the same kind.
        const DWORD type = GetObjectType(stock);
        // Windows reports success for a stock object and does nothing.
        EXPECT_TRUE(DeleteObject(stock));
        EXPECT_EQ(GetObjectType(stock), type);
    }
    // -1 and 1000 are outside the range of indexes. 9 is inside it, between NULL_PEN (8) and
    // OEM_FIXED_FONT (10), but stands for no object.
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(1000), nullptr);

    LOGFONTW font{};
    ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font),
              static_cast<int>(sizeof font));
    EXPECT_EQ(test_support::Utf16(font.lfFaceName), u"System");

    // The stock 1 × 1 bitmap survives DeleteObject too, and stays in every memory DC.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stockBitmap = GetCurrentObject(dc, OBJ_BITMAP);
    EXPECT_TRUE(DeleteObject(stockBitmap));
    // DeleteObject answered TRUE for the stock bitmap, so its return value alone does not tell
    // whether the object is gone; the type does.
    EXPECT_EQ(GetObjectType(stockBitmap), static_cast<DWORD>(OBJ_BITMAP));
    DeleteDC(dc);

    const GdiCounts after = GdiCounts::Now();
    EXPECT_EQ(after.pens, before.pens);
    EXPECT_EQ(after.brushes, before.brushes);
    EXPECT_EQ(after.fonts, before.fonts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

// Pen, brush and font are separate places in the DC: each selection returns the former object of
// its own kind and leaves the others as they were.
TEST(GdiHandles, SelectObjectReturnsTheDisplacedObjectOfEachKind) {
    Canvas canvas(4, 4);
    HDC dc = canvas.dc();
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, pen), pen);  // selecting again displaces itself
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
    // The canvas selected its own bitmap when it was made, so that one is current here and not the
    // stock bitmap.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), canvas.bitmap());
    // Every DC holds the default palette (palettes_test.cpp).
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
    // Putting the stock objects back returns the test's own pen and brush, which proves they were
    // the ones selected. It also has to come before the deletions below, which succeed only for
    // objects no DC holds.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), pen);
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiHandles, SelectedObjectsCannotBeDeletedAndStayUsable) {
    PVW_SKIP_UNDER_WINE("Wine deletes a selected object and answers TRUE; Windows documents 0");
    Canvas first(4, 4, RGB(0, 0, 0));
    Canvas second(4, 4, RGB(0, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 200, 0));
    // The pen goes into two DCs and the brush into one, which lets the checks below tell being
    // released by one DC from being released by both.
    SelectObject(first.dc(), pen);
    SelectObject(second.dc(), pen);
    SelectObject(first.dc(), brush);

    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(brush));
    // The selected bitmap of a DC refuses too, and still draws.
    EXPECT_FALSE(DeleteObject(first.bitmap()));
    EXPECT_EQ(GetObjectType(first.bitmap()), static_cast<DWORD>(OBJ_BITMAP));
    // Drawn after the refused deletions, so pen, brush and bitmap all have to be intact: 0,0 lies
    // on the outline and 1,1 in the fill.
    EXPECT_TRUE(Rectangle(first.dc(), 0, 0, 4, 4));
    EXPECT_EQ(first.At(0, 0), RGB(200, 0, 0));
    EXPECT_EQ(first.At(1, 1), RGB(0, 200, 0));

    // Deselected from one DC the pen is still in the other.
    SelectObject(first.dc(), GetStockObject(BLACK_PEN));
    // The second DC still holds the pen, so it is refused until the selection there is replaced as
    // well.
    EXPECT_FALSE(DeleteObject(pen));
    SelectObject(second.dc(), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    // Only the first DC ever held the brush, so this one step frees it for deletion.
    SelectObject(first.dc(), GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(brush));

    // A font created elsewhere (the text layer) follows the same rule.
    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    EXPECT_EQ(SelectObject(first.dc(), font), GetStockObject(SYSTEM_FONT));
}

// Unlike a pen, which several DCs may hold together, a bitmap belongs to one memory DC at a time.
TEST(GdiHandles, BitmapIsSelectedIntoOneDeviceContextAtATime) {
    PVW_SKIP_UNDER_WINE("Wine deletes a selected bitmap and answers TRUE; Windows documents 0");
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    // Made from the screen DC, because one made from a new memory DC would be monochrome.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    ASSERT_NE(bitmap, nullptr);

    HGDIOBJ stock = SelectObject(first, bitmap);
    EXPECT_NE(stock, nullptr);
    // The refusal returns null and must leave the first DC's selection alone, as the check of its
    // current bitmap shows.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);  // a screen DC holds no bitmap
    EXPECT_EQ(GetCurrentObject(first, OBJ_BITMAP), bitmap);
    EXPECT_FALSE(DeleteObject(bitmap));

    // Deleting the DC releases its selection: the bitmap can go elsewhere, then be deleted.
    EXPECT_TRUE(DeleteDC(first));
    // The displaced object equals the one the first DC gave up, since memory DCs share one stock
    // bitmap.
    EXPECT_EQ(SelectObject(second, bitmap), stock);
    // The stock bitmap goes back in so that the other is selected nowhere and can be deleted.
    EXPECT_EQ(SelectObject(second, stock), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// For a region SelectObject returns its type in the shape of a handle, not the object displaced.
// Saving that value to select it back later, as is done with pens, would not work.
TEST(GdiHandles, SelectingARegionSetsTheClipAndAnswersTheRegionType) {
    Canvas canvas(8, 8);
    HRGN region = CreateRectRgn(2, 2, 5, 5);
    HRGN empty = CreateRectRgn(3, 3, 3, 9);
    // The small integer is widened to pointer size first and then turned into a handle, so that
    // both sides have the same type.
    EXPECT_EQ(SelectObject(canvas.dc(), region),
              reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SIMPLEREGION)));
    RECT box{};
    EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 5);
    // An empty region is accepted as well and becomes the clip; NULLREGION is a type here and not
    // a failure.
    EXPECT_EQ(SelectObject(canvas.dc(), empty),
              reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(NULLREGION)));
    // Windows documents HGDI_ERROR for a region that cannot be selected; Wine answers null.
    if (!test_support::UnderWine()) {
        EXPECT_EQ(SelectObject(nullptr, region), HGDI_ERROR);
    }
    // Selecting a region is no selection: it can be deleted at once.
    EXPECT_TRUE(DeleteObject(region));
    EXPECT_TRUE(DeleteObject(empty));
}

TEST(GdiHandles, ScreenDeviceContexts) {
    PVW_SKIP_ON_WINDOWS("this layer's screen has no windows and no pixels; Windows' has both");
    // The count is compared as a difference, so DCs already alive when the test starts do not
    // matter.
    const UINT before = PvwLiveDeviceContextCount();
    HDC first = GetDC(nullptr);
    HDC second = GetDC(nullptr);
    ASSERT_NE(first, nullptr);
    // Each GetDC hands out a handle of its own, so each needs its own ReleaseDC.
    EXPECT_NE(first, second);
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_DC));
    EXPECT_EQ(PvwLiveDeviceContextCount(), before + 2);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1234)), nullptr);  // no windows on this layer

    // No bitmap can be read from the screen: a host asking for its size learns nothing.
    EXPECT_EQ(GetCurrentObject(first, OBJ_BITMAP), nullptr);
    EXPECT_EQ(GetCurrentObject(first, OBJ_PEN), GetStockObject(BLACK_PEN));

    // Drawing on the screen succeeds without pixels to change.
    EXPECT_TRUE(Rectangle(first, 0, 0, 100, 100));
    EXPECT_TRUE(BitBlt(first, 0, 0, 10, 10, second, 0, 0, SRCCOPY));
    // Reading fails where drawing succeeded, because there is no pixel to report.
    EXPECT_EQ(GetPixel(first, 5, 5), CLR_INVALID);
    RECT box{};
    EXPECT_EQ(GetClipBox(first, &box), SIMPLEREGION);
    // Without a clip region the box spans the screen, so its far corner matches the size reported
    // by GetDeviceCaps.
    EXPECT_EQ(box.right, GetDeviceCaps(first, HORZRES));
    EXPECT_EQ(box.bottom, GetDeviceCaps(first, VERTRES));

    EXPECT_FALSE(DeleteDC(first));  // a GetDC handle goes back with ReleaseDC
    // The window has to match the one the DC was fetched for, which was null. The refused call
    // leaves the DC alive, and the next line can still release it.
    EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(0x1234), first), 0);
    EXPECT_EQ(ReleaseDC(nullptr, first), 1);
    EXPECT_EQ(ReleaseDC(nullptr, first), 0);
    HDC memory = CreateCompatibleDC(second);
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);  // memory DCs go with DeleteDC
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(ReleaseDC(nullptr, second), 1);
    // Back at the start value, so the refused calls neither released a DC nor counted one twice.
    EXPECT_EQ(PvwLiveDeviceContextCount(), before);
}

TEST(GdiHandles, DeviceCaps) {
    PVW_SKIP_ON_WINDOWS(
        "the screen of 1920 x 1080 and its PVW_SCREEN_DPI setting are this layer's own");
    // The first checks need the default of 96 dpi, so the test begins with no value for this
    // setting.
    ScopedEnvironment dpi("PVW_SCREEN_DPI", nullptr);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    for (HDC dc : {screen, memory}) {
        // A memory DC reports the screen it is compatible with, whatever bitmap it holds.
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    }
    // A value counts when the whole text is a decimal number from 1 to 9600. So 9600 is taken,
    // while 9601, 0, a sign, a trailing letter, a leading blank and a number too large for an int
    // fall back to 96.
    const struct {
        const char* value;
        int dpi;
    } cases[] = {
        {"120", 120}, {"144", 144}, {"9600", 9600}, {"9601", 96}, {"0", 96},
        {"-120", 96}, {"12a", 96},  {"", 96},       {" 120", 96}, {"99999999999999999999", 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Both DCs were created before this change and still report the new value, so the setting
        // is read when it is asked for and not stored at creation.
        dpi.Set(c.value);
        // Horizontal from the memory DC and vertical from the screen DC, which covers both kinds
        // of DC and both directions with two checks.
        EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), c.dpi);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST(GdiHandles, LiveCountsFollowCreationAndDeletion) {
    PVW_SKIP_WITHOUT_LIVE_COUNTS();
    const GdiCounts before = GdiCounts::Now();
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBRUSH brush = CreateSolidBrush(0);
    HRGN region = CreateRectRgn(0, 0, 1, 1);
    // A null DC stands for the screen's here, a reading particular to this layer.
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 2, 2);
    HBITMAP empty = CreateCompatibleBitmap(nullptr, 0, 5);  // the stock bitmap: not counted
    const GdiCounts during = GdiCounts::Now();
    EXPECT_EQ(during.deviceContexts, before.deviceContexts + 1);
    EXPECT_EQ(during.pens, before.pens + 1);
    EXPECT_EQ(during.brushes, before.brushes + 1);
    EXPECT_EQ(during.regions, before.regions + 1);
    // Two bitmaps were asked for but one is counted: the request with width 0 gave the shared
    // stock bitmap.
    EXPECT_EQ(during.bitmaps, before.bitmaps + 1);
    EXPECT_EQ(PvwLiveGdiObjectCount(OBJ_DC), 0u);  // DCs are counted apart
    // The handles have different types, and an initializer list needs one, hence the casts to
    // HGDIOBJ.
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(region),
          static_cast<HGDIOBJ>(bitmap), static_cast<HGDIOBJ>(empty)}) {
        // This holds for the stock bitmap too: its deletion reports success, and the count below
        // must not drop for it.
        EXPECT_TRUE(DeleteObject(object));
    }
    DeleteDC(dc);
    const GdiCounts after = GdiCounts::Now();
    EXPECT_EQ(after.deviceContexts, before.deviceContexts);
    EXPECT_EQ(after.pens, before.pens);
    EXPECT_EQ(after.brushes, before.brushes);
    EXPECT_EQ(after.regions, before.regions);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

// The preview's paint cycle: delete the previous canvas bitmap while it is still selected
// (refused), make a new one, select it and delete what it displaced. One canvas bitmap stays alive.
TEST(GdiHandles, PaintCycleLeavesExactlyOneCanvasBitmap) {
    PVW_SKIP_WITHOUT_LIVE_COUNTS();
    // Only bitmaps are counted, since they are what would pile up if a paint failed to delete its
    // predecessor.
    const UINT before = PvwLiveGdiObjectCount(OBJ_BITMAP);
    HDC screen = GetDC(nullptr);
    HDC canvasDc = CreateCompatibleDC(screen);
    HBITMAP canvasBitmap = nullptr;
    for (int paint = 0; paint < 3; ++paint) {
        if (canvasBitmap != nullptr) {
            EXPECT_FALSE(DeleteObject(canvasBitmap));
        }
        // Kept to check below that the object displaced from the DC is the bitmap of the last
        // paint.
        HBITMAP previous = canvasBitmap;
        canvasBitmap = CreateCompatibleBitmap(screen, 20, 10);
        HGDIOBJ displaced = SelectObject(canvasDc, canvasBitmap);
        // On the first pass there is no earlier bitmap, and the displaced one is compared with
        // itself. From the second pass on it has to be the bitmap of the pass before.
        EXPECT_EQ(displaced, previous != nullptr ? previous : displaced);
        // Works now because the new bitmap has taken its place in the DC. On the first pass this
        // is the stock bitmap, for which deletion reports success and does nothing.
        EXPECT_TRUE(DeleteObject(displaced));
        // On the third pass, for instance, creating the new bitmap brings the count to two above
        // the start, and deleting the displaced one brings it back to one.
        EXPECT_EQ(PvwLiveGdiObjectCount(OBJ_BITMAP), before + 1);
    }
    // Has to come before the bitmap's deletion: deleting the DC releases its selection, and until
    // then DeleteObject would refuse.
    DeleteDC(canvasDc);
    EXPECT_TRUE(DeleteObject(canvasBitmap));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(PvwLiveGdiObjectCount(OBJ_BITMAP), before);
}

TEST(GdiHandles, ConcurrentUseFromSeveralThreads) {
    PVW_SKIP_UNDER_WINE(
        "Wine makes no bitmap for a null DC, which Windows gives no meaning; this layer takes it "
        "for the screen's");
    const GdiCounts before = GdiCounts::Now();
    // The threads only count mismatches, and the check is made once, in the main thread, after
    // they have ended.
    std::atomic<int> wrongPixels{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable moves on while the
        // thread runs. The counter is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([t, &wrongPixels] {
            for (int i = 0; i < 300; ++i) {
                HDC dc = CreateCompatibleDC(nullptr);
                HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 3, 3);
                HGDIOBJ stock = SelectObject(dc, bitmap);
                // Red carries the thread number and green the round, so a pixel drawn by another
                // thread would show up as a wrong colour. The remainder keeps green within one
                // byte, as i runs to 299.
                HBRUSH brush = CreateSolidBrush(RGB(t, i % 256, 0));
                SelectObject(dc, brush);
                Rectangle(dc, 0, 0, 3, 3);
                // The default black pen outlines the 3 × 3 bitmap, which leaves 1,1 as the one
                // pixel painted by the brush.
                if (GetPixel(dc, 1, 1) != RGB(t, i % 256, 0)) ++wrongPixels;
                // The stock objects go back before the deletions. Otherwise the DC would still
                // hold brush and bitmap, DeleteObject would refuse them, and the counts at the end
                // would be too high.
                SelectObject(dc, GetStockObject(WHITE_BRUSH));
                SelectObject(dc, stock);
                DeleteObject(brush);
                DeleteObject(bitmap);
                DeleteDC(dc);
            }
        });
    }
    // Both the mismatch counter and the live counts are final only after the last thread has
    // ended.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrongPixels, 0);
    const GdiCounts after = GdiCounts::Now();
    // After 4 × 300 rounds the counts must be where they began; an update lost between two threads
    // would leave a difference.
    EXPECT_EQ(after.deviceContexts, before.deviceContexts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.brushes, before.brushes);
}

}  // namespace
}  // namespace pvw::gdi::test
