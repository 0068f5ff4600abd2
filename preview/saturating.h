// Conversions to the 32-bit signed coordinates of GDI that stay defined for every input: the
// preview is fed by the host's settings and bitmap sizes, and extreme values must give a picture
// (however odd), never undefined behaviour.
#ifndef PVW_PREVIEW_SATURATING_H
#define PVW_PREVIEW_SATURATING_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace saturating {

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Clamps a 64-bit intermediate to the 32-bit range.
constexpr std::int32_t Clamp(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(value < kMin ? kMin : (value > kMax ? kMax : value));
}

// a + b, clamped to the 32-bit range.
constexpr std::int32_t Add(std::int32_t a, std::int32_t b) noexcept {
    return Clamp(static_cast<std::int64_t>(a) + b);
}

// Truncates toward zero; values beyond the 32-bit range give the nearest limit, NaN gives 0.
inline std::int32_t Truncate(double value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Rounds half away from zero (adds 0.5 to a positive value, subtracts 0.5 otherwise) and truncates,
// saturating as Truncate does.
inline std::int32_t RoundHalfAway(double value) noexcept {
    return Truncate(value > 0.0 ? value + 0.5 : value - 0.5);
}

}  // namespace saturating

#endif  // PVW_PREVIEW_SATURATING_H
