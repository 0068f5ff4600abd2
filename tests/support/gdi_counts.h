// The platform's live GDI objects of every kind the preview makes, and its live device contexts:
// what a test compares before and after an operation to see that nothing was left behind.
#ifndef PVW_TESTS_SUPPORT_GDI_COUNTS_H
#define PVW_TESTS_SUPPORT_GDI_COUNTS_H

#include <windows.h>
#ifndef _WIN32
#include <pvw_diagnostics.h>
#endif

#include <ostream>

#ifdef _WIN32
// Windows keeps no count of live objects by kind (GetGuiResources counts every kind together, and
// Wine answers 0 to it). Built for Windows, every count reads 0: a case that checks that nothing
// was left behind still runs for the rest of what it checks, and a case whose subject is the
// counts skips (PVW_SKIP_WITHOUT_LIVE_COUNTS).
inline UINT PvwLiveGdiObjectCount(UINT) { return 0; }
inline UINT PvwLiveDeviceContextCount() { return 0; }
#define PVW_SKIP_WITHOUT_LIVE_COUNTS() \
    GTEST_SKIP() << "Windows keeps no count of live GDI objects by kind"
#else
#define PVW_SKIP_WITHOUT_LIVE_COUNTS() static_cast<void>(0)
#endif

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
