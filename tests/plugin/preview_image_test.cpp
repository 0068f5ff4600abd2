// The paint cycle: one canvas DC per object, one canvas bitmap alive between paints, the host's
// bitmap size, and destruction that deletes only what was made.
#include <gtest/gtest.h>

#include "plugin_test_support.h"
#include "preview/page_frame.h"

namespace {

using plugin_test::GdiCounts;
using plugin_test::HostCanvas;
using plugin_test::OpenPreview;

// Returns {-1, -1} when the handle can't be read as a bitmap, a size no real bitmap has, so a
// missing canvas fails the size checks instead of passing by chance.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info = {};
    if (GetObjectW(bitmap, sizeof(info), &info) == 0) return {-1, -1};
    return {info.bmWidth, info.bmHeight};
}

TEST(Paint, MakesACanvasOfTheHostBitmapsSizeAndCopiesIt) {
    HostCanvas host(200, 150);
    ASSERT_TRUE(host.valid());
    OpenPreview preview;
    preview.Paint(host.dc());
    ASSERT_NE(preview.canvasDC, nullptr);
    const SIZE size = BitmapSize(preview.canvasBitmap);
    EXPECT_EQ(size.cx, 200);
    EXPECT_EQ(size.cy, 150);
    // The canvas bitmap must still be selected into the canvas DC after Paint returns.
    EXPECT_EQ(GetCurrentObject(preview.canvasDC, OBJ_BITMAP), preview.canvasBitmap);
    EXPECT_EQ(host.At(0, 0), kBackgroundColor);
    // In a 200 x 150 bitmap (199, 149) is the last pixel, so the two checks sit at opposite
    // corners of the copied area.
    EXPECT_EQ(host.At(199, 149), kBackgroundColor);
}

TEST(Paint, ReusesTheCanvasDCAndKeepsExactlyOneCanvasBitmapAlive) {
    HostCanvas first(200, 150);
    HostCanvas second(120, 90);
    // Counted after both hosts exist, so their own DCs and bitmaps are part of the baseline and
    // each +1 below belongs to the preview.
    const GdiCounts before = GdiCounts::Now();
    {
        OpenPreview preview;
        preview.Paint(first.dc());
        const HDC canvas = preview.canvasDC;
        GdiCounts during = GdiCounts::Now();
        EXPECT_EQ(during.deviceContexts, before.deviceContexts + 1);
        EXPECT_EQ(during.bitmaps, before.bitmaps + 1);

        // The targets differ in size, 200 x 150 and 120 x 90, so a bitmap added per paint without
        // deleting the previous one would push the count past +1.
        for (HDC target : {first.dc(), second.dc(), first.dc()}) {
            preview.Paint(target);
            EXPECT_EQ(preview.canvasDC, canvas);  // made once, even for another target
            during = GdiCounts::Now();
            EXPECT_EQ(during.deviceContexts, before.deviceContexts + 1);
            EXPECT_EQ(during.bitmaps, before.bitmaps + 1);
            // Pens, brushes, fonts and regions get no +1: whatever a paint creates of these must
            // be gone when it returns.
            EXPECT_EQ(during.pens, before.pens);
            EXPECT_EQ(during.brushes, before.brushes);
            EXPECT_EQ(during.fonts, before.fonts);
            EXPECT_EQ(during.regions, before.regions);
        }
        // The last target was the 200-wide one again; a canvas left over from the second target
        // would give 120.
        EXPECT_EQ(BitmapSize(preview.canvasBitmap).cx, 200);
    }
    // The inner block has ended, so the preview's destructor has already run and must have given
    // back the DC and the bitmap.
    EXPECT_EQ(GdiCounts::Now(), before);
}

TEST(Paint, ANullTargetDoesNothing) {
    const GdiCounts before = GdiCounts::Now();
    OpenPreview preview;
    preview.Paint(nullptr);
    EXPECT_EQ(preview.canvasDC, nullptr);
    EXPECT_EQ(preview.canvasBitmap, nullptr);
    EXPECT_EQ(GdiCounts::Now(), before);
}

TEST(Paint, ATargetWithoutAReadableBitmapPaintsNothingAndReturns) {
    const HDC bogus = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0x7ff0dead));
    const GdiCounts before = GdiCounts::Now();
    {
        OpenPreview preview;
        preview.Paint(bogus);
        // Arbitrary start values that show whether a failed size query leaves the caller's SIZE as
        // it was.
        SIZE size = {3, 4};
        preview.GetImageSize(bogus, size);
        EXPECT_EQ(size.cx, 3);
        EXPECT_EQ(size.cy, 4);
        preview.GetImageSize(nullptr, size);
        EXPECT_EQ(size.cx, 3);
    }
    EXPECT_EQ(GdiCounts::Now(), before);
}

TEST(PreviewImage, AnObjectNeverPaintedDeletesNoGraphicsObject) {
    const GdiCounts before = GdiCounts::Now();
    // Allocated with new so the counts can be compared both before and after destruction.
    auto* preview = new OpenPreview();
    preview->SetParameters({{u"secretnumbering_number", u"1"}});
    EXPECT_EQ(GdiCounts::Now(), before);
    delete preview;
    EXPECT_EQ(GdiCounts::Now(), before);
}

}  // namespace
