// A host's bitmap for tests: the host kit's bitmap (a memory DC with a 32-bit DIB section
// selected, whose pixels are read and written straight in memory, as a host reads the bitmap it
// handed to the plug-in), with the questions tests ask of its pixels.
#ifndef PVW_TESTS_SUPPORT_HOST_BITMAP_H
#define PVW_TESTS_SUPPORT_HOST_BITMAP_H

#include <windows.h>

#include <algorithm>

#include "tools/host/host_bitmap.h"

namespace test_support {

using pvw::host::ColorOf;
using pvw::host::DibInfo;
using pvw::host::PixelOf;

class HostBitmap : public pvw::host::HostBitmap {
  public:
    using RowOrder = pvw::host::HostBitmap::RowOrder;
    static constexpr RowOrder TopDown = RowOrder::TopDown;
    static constexpr RowOrder BottomUp = RowOrder::BottomUp;

    // The pixels are as CreateDIBSection leaves them: zero, black. Throws a HostBitmapError when
    // the bitmap cannot be made.
    HostBitmap(int width, int height, RowOrder order = TopDown)
        : pvw::host::HostBitmap(width, height, order) {}

    // Made whole, or the constructor threw: kept for the tests that check before they paint.
    bool valid() const { return dc() != nullptr && bitmap() != nullptr; }

    // The bounding box of the pixels that differ from a colour; empty (right ≤ left) if none.
    RECT BoxOfPixelsNot(COLORREF color) const {
        RECT box{width(), height(), 0, 0};
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                if (At(x, y) == color) continue;
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
        return box;
    }
    int CountPixels(COLORREF color) const {
        int count = 0;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) count += At(x, y) == color ? 1 : 0;
        }
        return count;
    }
};

}  // namespace test_support

#endif  // PVW_TESTS_SUPPORT_HOST_BITMAP_H
