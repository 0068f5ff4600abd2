// The pictures the paint measurements draw: what pvw-render paints when given no settings (the
// number 0012345, every other setting the plug-in's default: black at middle density, middle size,
// an upright A3 sheet), at sizes from a small dialog's preview to a poster's. The timing and the
// instruction counts measure the same pictures, so that their figures stand side by side.
#ifndef PVW_BENCH_PAINT_CASES_H
#define PVW_BENCH_PAINT_CASES_H

#include <array>
#include <vector>

#include "tools/host/settings_list.h"

namespace pvw::bench {

struct PictureSize {
    int width;
    int height;
};

// Each 4:3 but the dialog's usual 300x200.
inline constexpr std::array<PictureSize, 7> kPictureSizes = {{
    {100, 75},
    {200, 150},
    {300, 200},
    {600, 450},
    {1200, 900},
    {2000, 1500},
    {4000, 3000},
}};

// The number as the cairo peer draws it, and the settings the plug-in is handed.
inline constexpr char kNumberText[] = "0012345";

inline const std::vector<host::Setting>& DefaultSettings() {
    static const std::vector<host::Setting> settings = {
        {u"secretnumbering_number", u"0012345"},
    };
    return settings;
}

}  // namespace pvw::bench

#endif  // PVW_BENCH_PAINT_CASES_H
