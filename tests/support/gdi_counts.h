// The platform's live GDI objects of every kind the preview makes, and its live device contexts:
// what a test compares before and after an operation to see that nothing was left behind.
#ifndef PVW_TESTS_SUPPORT_GDI_COUNTS_H
#define PVW_TESTS_SUPPORT_GDI_COUNTS_H

#include <pvw_diagnostics.h>
#include <windows.h>

#include <ostream>

namespace test_support {

struct GdiCounts {
    UINT pens, brushes, bitmaps, regions, fonts, deviceContexts;
    static GdiCounts Now() {
        return {PvwLiveGdiObjectCount(OBJ_PEN),    PvwLiveGdiObjectCount(OBJ_BRUSH),
                PvwLiveGdiObjectCount(OBJ_BITMAP), PvwLiveGdiObjectCount(OBJ_REGION),
                PvwLiveGdiObjectCount(OBJ_FONT),   PvwLiveDeviceContextCount()};
    }
    bool operator==(const GdiCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GdiCounts& counts) {
    return out << "{pens " << counts.pens << ", brushes " << counts.brushes << ", bitmaps "
               << counts.bitmaps << ", regions " << counts.regions << ", fonts " << counts.fonts
               << ", device contexts " << counts.deviceContexts << "}";
}

}  // namespace test_support

#endif  // PVW_TESTS_SUPPORT_GDI_COUNTS_H
