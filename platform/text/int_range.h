// Positions and sizes of the text layer are worked out in 64 bits and handed to GDI's int fields
// clamped, so that no extreme font size or position can overflow the conversion.
#ifndef PVW_PLATFORM_TEXT_INT_RANGE_H
#define PVW_PLATFORM_TEXT_INT_RANGE_H

#include <algorithm>
#include <climits>
#include <cstdint>

namespace pvw::text {

inline int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_INT_RANGE_H
