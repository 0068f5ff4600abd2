// A small canvas for GDI tests (the shared host bitmap: a memory DC with a 32-bit DIB section
// selected, whose pixels the test reads straight from memory, independent of clipping), and a
// selection guard.
#ifndef PVW_TESTS_PLATFORM_GDI_SUPPORT_H
#define PVW_TESTS_PLATFORM_GDI_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/host_bitmap.h"

namespace pvw::gdi::test {

using test_support::ColorOf;
using test_support::DibInfo;
using test_support::PixelOf;

// The host bitmap, filled with a background of the test's choosing.
class Canvas : public test_support::HostBitmap {
  public:
    Canvas(int width, int height, COLORREF background = RGB(10, 20, 30), RowOrder order = TopDown)
        : HostBitmap(width, height, order) {
        Fill(background);
    }
};

// Selects an object for the lifetime of the guard and puts the displaced one back.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), displaced_(SelectObject(dc, object)) {}
    ~Selection() {
        if (displaced_ != nullptr) SelectObject(dc_, displaced_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    HGDIOBJ displaced() const { return displaced_; }

  private:
    HDC dc_;
    HGDIOBJ displaced_;
};

}  // namespace pvw::gdi::test

#endif  // PVW_TESTS_PLATFORM_GDI_SUPPORT_H
