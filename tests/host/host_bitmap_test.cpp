// The host's bitmap: a 32-bit DIB section of the asked size selected into a memory DC, whose
// memory and GDI's view of it agree pixel by pixel in either row order, and whose DC, bitmap and
// selection are given back on every path, failures included.
#include "tools/host/host_bitmap.h"

#include <gtest/gtest.h>
#include <pvw_trace.h>

#include <string>

#include "tests/support/gdi_counts.h"

namespace pvw::host {
namespace {

using test_support::GdiCounts;
using RowOrder = HostBitmap::RowOrder;

struct OrderCase {
    const char* name;
    RowOrder order;
};
const OrderCase kOrders[] = {{"top-down", RowOrder::TopDown}, {"bottom-up", RowOrder::BottomUp}};

TEST(HostBitmapTest, IsA32BitSectionOfTheAskedSizeSelectedIntoItsDC) {
    for (const OrderCase& c : kOrders) {
        SCOPED_TRACE(c.name);
        const HostBitmap host(7, 5, c.order);
        EXPECT_EQ(host.width(), 7);
        EXPECT_EQ(host.height(), 5);
        EXPECT_EQ(GetCurrentObject(host.dc(), OBJ_BITMAP), host.bitmap());
        BITMAP bitmap{};
        ASSERT_NE(GetObjectW(host.bitmap(), sizeof bitmap, &bitmap), 0);
        EXPECT_EQ(bitmap.bmWidth, 7);
        EXPECT_EQ(bitmap.bmHeight, 5);
        EXPECT_EQ(bitmap.bmBitsPixel, 32);
        // A new section is black.
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) ASSERT_EQ(host.At(x, y), 0u) << x << ", " << y;
        }
    }
}

// Red, green and blue differ in every colour used, so that a swap of the DIB's blue-green-red
// order, or a row counted from the wrong end, shows.
TEST(HostBitmapTest, MemoryAndGdiAgreeOnEveryPixel) {
    const int width = 4, height = 3;
    for (const OrderCase& c : kOrders) {
        SCOPED_TRACE(c.name);
        HostBitmap host(width, height, c.order);
        // Drawn through GDI, read from memory.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) SetPixel(host.dc(), x, y, RGB(10 + x, 100 + y, 200));
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(host.At(x, y), RGB(10 + x, 100 + y, 200)) << x << ", " << y;
                EXPECT_EQ(host.Row(y)[x], PixelOf(RGB(10 + x, 100 + y, 200))) << x << ", " << y;
            }
        }
        // Written in memory, read through GDI.
        host.Set(3, 0, RGB(1, 2, 3));
        host.Row(2)[0] = 0x00405060;  // as the DIB holds it: red 0x40, green 0x50, blue 0x60
        EXPECT_EQ(GetPixel(host.dc(), 3, 0), RGB(1, 2, 3));
        EXPECT_EQ(GetPixel(host.dc(), 0, 2), RGB(0x40, 0x50, 0x60));
        host.Fill(RGB(9, 8, 7));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) EXPECT_EQ(GetPixel(host.dc(), x, y), RGB(9, 8, 7));
        }
    }
}

TEST(HostBitmapTest, PixelWordsAndColoursConvertBothWays) {
    EXPECT_EQ(ColorOf(0x00112233), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(PixelOf(RGB(0x11, 0x22, 0x33)), 0x00112233u);
    // The DIB's fourth byte is not part of the colour.
    EXPECT_EQ(ColorOf(0xFF112233), RGB(0x11, 0x22, 0x33));
}

TEST(HostBitmapTest, GivesBackItsDCBitmapAndSelection) {
    const GdiCounts before = GdiCounts::Now();
    {
        const HostBitmap host(30, 20);
        EXPECT_NE(GdiCounts::Now(), before);
    }
    // A bitmap deleted while still selected would stay alive; so would a DC never deleted.
    EXPECT_EQ(GdiCounts::Now(), before);
}

struct FailureCase {
    const char* name;
    const char* failing;  // the platform function made to fail, or null
    int width;
    const char* message;
};

TEST(HostBitmapTest, AFailureAtAnyStepThrowsAndLeavesNothingBehind) {
    const FailureCase cases[] = {
        {"no memory DC", "CreateCompatibleDC", 30, "cannot create a memory device context"},
        {"no bitmap", nullptr, 0, "cannot create a 0x20 bitmap"},
        {"no selection", "SelectObject", 30, "cannot select the 30x20 bitmap"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GdiCounts before = GdiCounts::Now();
        if (c.failing != nullptr) {
            ASSERT_TRUE(PvwInjectFailure(c.failing, 0, 1));
        }
        try {
            HostBitmap host(c.width, 20);
            ADD_FAILURE() << "made";
        } catch (const HostBitmapError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        PvwClearInjectedFailures();
        EXPECT_EQ(GdiCounts::Now(), before);
    }
}

}  // namespace
}  // namespace pvw::host
