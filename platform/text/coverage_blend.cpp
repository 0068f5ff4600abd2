#include "coverage_blend.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace pvw::text {

namespace {

constexpr int kGreySteps = 16;

// The gamma correction of coverage. A channel moving towards darker text takes the coverage
// 1 − (1 − a)^(1/γ), one moving towards lighter text a^(1/γ): for black on white and white on
// black exactly a blend in light of gamma γ, and for colours close to what a real GDI draws. The
// value is truncated, as GDI truncates it.
class GammaTables {
  public:
    explicit GammaTables(double gamma) : exponent_(1 / gamma) {}

    // The blend of destination and source with coverage in [0, 1].
    uint32_t Blend(uint32_t destination, uint32_t source, double coverage) const {
        const double d = destination, s = source;
        const double corrected =
            s < d ? 1 - std::pow(1 - coverage, exponent_) : std::pow(coverage, exponent_);
        // A hair of slack keeps a value that is whole in exact arithmetic at that value.
        const double value = d + (s - d) * corrected;
        return static_cast<uint32_t>(std::clamp(std::floor(value + 1e-9), 0.0, 255.0));
    }

  private:
    double exponent_;
};

const GammaTables& GreyTables() {
    static const GammaTables tables(kGreyGamma);
    return tables;
}

// Sub-pixel smoothing blends with the ClearType contrast, which Windows gives as its gamma × 1000.
const GammaTables& SubpixelTables() {
    static const GammaTables tables(kSmoothingContrast / 1000.0);
    return tables;
}

uint32_t Channel(uint32_t pixel, int channel) { return (pixel >> (16 - 8 * channel)) & 0xFFu; }

gdi::Rect ClampedBlock(int64_t x, int64_t y, int width, int rows) {
    auto clamp = [](int64_t value) {
        return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
    };
    return gdi::Rect{clamp(x), clamp(y), clamp(x + width), clamp(y + rows)};
}

}  // namespace

uint8_t GreyLevel(uint8_t coverage) {
    // 17 levels, 0 to 16; the first step is too faint to draw.
    const int level = coverage * (kGreySteps + 1) / 256;
    if (level < 2) return 0;
    return static_cast<uint8_t>((level * 255 + kGreySteps / 2) / kGreySteps);
}

void BlendGlyphCoverage(const gdi::Surface& surface, const gdi::Rect& clip, int64_t x, int64_t y,
                        const uint8_t* mask, int width, int rows, ptrdiff_t pitch, GlyphMode mode,
                        uint32_t pixel) {
    if (mode == GlyphMode::kBiLevel) {
        // Only none or full coverage: no blend to correct.
        gdi::BlendCoverage(surface, clip, static_cast<int>(x), static_cast<int>(y), mask, width,
                           rows, pitch, pixel);
        return;
    }
    if (surface.pixels == nullptr || mask == nullptr) return;
    const gdi::Rect area =
        gdi::Intersect(gdi::Intersect(clip, surface.bounds()), ClampedBlock(x, y, width, rows));
    if (area.empty()) return;
    // Blended with the colour the surface can hold; pixels are read and written as the surface's
    // format holds them.
    const uint32_t source = gdi::StorablePixel(surface, pixel);
    const bool subpixel = mode == GlyphMode::kSubpixel;
    const GammaTables& tables = subpixel ? SubpixelTables() : GreyTables();
    const int step = subpixel ? 3 : 1;
    for (int row = area.top; row < area.bottom; ++row) {
        const uint8_t* in = mask + (row - y) * pitch + (area.left - x) * step;
        for (int column = area.left; column < area.right; ++column, in += step) {
            if ((in[0] | in[subpixel ? 1 : 0] | in[subpixel ? 2 : 0]) == 0) continue;
            const uint32_t under = gdi::ReadPixel(surface, column, row);
            uint32_t blended = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const uint32_t alpha = in[subpixel ? channel : 0];
                const uint32_t destination = Channel(under, channel);
                uint32_t value = destination;
                if (alpha == 255) {
                    value = Channel(source, channel);
                } else if (alpha != 0) {
                    // Grey coverage is a number of sixteenths, blended as exactly that.
                    const double coverage =
                        subpixel
                            ? alpha / 255.0
                            : static_cast<double>((alpha * kGreySteps + 127) / 255) / kGreySteps;
                    value = tables.Blend(destination, Channel(source, channel), coverage);
                }
                blended |= value << (16 - 8 * channel);
            }
            gdi::WritePixel(surface, column, row, blended);
        }
    }
}

}  // namespace pvw::text
