#include "coverage_blend.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "bounded_cache.h"
#include "int_range.h"

namespace pvw::text {

namespace {

constexpr int kGreySteps = 16;

// The sub-pixel blend: each channel moves its coverage's share of the way to the text, rounded
// to the nearest whole value. The system's ClearType contrast (kSmoothingContrast, the default
// 1400) is the one at which the coverage is blended as it is: a real GDI corrects the coverage
// only for a contrast the user has tuned away from it (measured through Wine's GDI: every glyph
// of Liberation Sans and IPAPGothic black on white at every size up to 100 pixels, and text of
// five colours over grounds darker and lighter). Windows documents the contrast's range and
// default, not the blend.
uint32_t SubpixelBlend(uint32_t destination, uint32_t source, uint32_t coverage) {
    return (destination * (255 - coverage) + source * coverage + 127) / 255;
}

// The grey-scale blend, in whole numbers. Each of the 17 levels has an intensity, the value white
// text takes on black: 255 · (level / 16)^(1/γ), truncated. For a text channel t a level fixes
// where the pixel ends on each ground, black and white:
//     over black  t · intensity(level) / 255
//     over white  t + (255 − t) · intensity(16 − level) / 255
// and a destination d between t and one of those grounds keeps the same share of its distance to
// t as that ground keeps:
//     d > t:  t + (d − t) · (over white − t) / (255 − t)
//     d < t:  t − (t − d) · (t − over black) / t
// every division truncated (all its terms are whole and not negative). Windows documents only the
// gamma; this arithmetic is the one a real GDI's pixels fit at every text, ground and level
// (measured through Wine's GDI over all 256 × 256 pairs of channel values). Black on white and
// white on black come out exactly as a blend in light of gamma γ. Levels are sixteenths of
// coverage; a coverage byte stands for the nearest one.
class GreyBlend {
  public:
    GreyBlend() {
        for (int level = 0; level <= kGreySteps; ++level) {
            const double share = static_cast<double>(level) / kGreySteps;
            intensity_[level] =
                static_cast<uint32_t>(std::floor(255 * std::pow(share, 1 / kGreyGamma) + 1e-9));
        }
        for (int byte = 0; byte < 256; ++byte) {
            level_[byte] = static_cast<uint8_t>((byte * kGreySteps + 127) / 255);
        }
    }

    uint32_t Blend(uint32_t destination, uint32_t text, uint32_t coverage) const {
        return BlendLevel(destination, text, level_[coverage]);
    }

    uint32_t BlendLevel(uint32_t destination, uint32_t text, uint32_t level) const {
        if (level == 0 || destination == text) return destination;
        if (level == kGreySteps) return text;
        if (destination > text) {
            const uint32_t overWhite = text + (255 - text) * intensity_[kGreySteps - level] / 255;
            return text + (destination - text) * (overWhite - text) / (255 - text);
        }
        const uint32_t overBlack = text * intensity_[level] / 255;
        return text - (text - destination) * (text - overBlack) / text;
    }

    // The level (0–16) each coverage byte stands for.
    const std::array<uint8_t, 256>& Levels() const { return level_; }

  private:
    std::array<uint32_t, kGreySteps + 1> intensity_{};
    std::array<uint8_t, 256> level_{};
};

const GreyBlend& TheGreyBlend() {
    static const GreyBlend blend;
    return blend;
}

// The grey blend of one text colour on 32-bit pixels, worked out once for every level and every
// destination channel value: the blend of a pixel is then three loads, where the arithmetic above
// takes two divisions a channel. A dialog draws all its text in a colour or two, thousands of
// small runs a paint, so the tables of the last few colours are kept.
class GreyColourBlend {
  public:
    explicit GreyColourBlend(uint32_t text) {
        const GreyBlend& grey = TheGreyBlend();
        for (int channel = 0; channel < 3; ++channel) {
            const uint32_t t = (text >> (16 - 8 * channel)) & 0xFFu;
            for (uint32_t level = 0; level <= kGreySteps; ++level) {
                uint8_t* out = values_[channel][level].data();
                for (uint32_t d = 0; d < 256; ++d) {
                    out[d] = static_cast<uint8_t>(grey.BlendLevel(d, t, level));
                }
            }
        }
    }

    // The blended 0x00RRGGBB pixel at a level (0–16) over a destination pixel.
    uint32_t Blend(uint32_t under, uint32_t level) const {
        return (uint32_t{values_[0][level][(under >> 16) & 0xFFu]} << 16) |
               (uint32_t{values_[1][level][(under >> 8) & 0xFFu]} << 8) |
               values_[2][level][under & 0xFFu];
    }

  private:
    std::array<std::array<std::array<uint8_t, 256>, kGreySteps + 1>, 3> values_{};
};

struct ColourKeys {
    static uint64_t Hash(uint32_t colour) { return HashInteger(colour); }
    static bool Same(uint32_t kept, uint32_t colour) { return kept == colour; }
    static uint32_t Make(uint32_t colour) { return colour; }
};

// The blend tables of a text colour, made on first use; null when memory runs out. Caller holds
// the GDI table lock, which serializes every glyph blend.
const GreyColourBlend* GreyBlendOf(uint32_t text) {
    using Cache = BoundedCache<uint32_t, std::unique_ptr<GreyColourBlend>, ColourKeys>;
    // Never destroyed, like the other caches of the text layer: text may be drawn during exit.
    static Cache* const cache = new Cache(4);
    if (std::unique_ptr<GreyColourBlend>* kept = cache->Find(text)) return kept->get();
    std::unique_ptr<GreyColourBlend> made(new (std::nothrow) GreyColourBlend(text));
    if (made == nullptr) return nullptr;
    return cache->Insert(text, made).get();
}

uint32_t Channel(uint32_t pixel, int channel) { return (pixel >> (16 - 8 * channel)) & 0xFFu; }

gdi::Rect ClampedBlock(int64_t x, int64_t y, int width, int rows) {
    return gdi::Rect{ClampToInt(x), ClampToInt(y), ClampToInt(x + width), ClampToInt(y + rows)};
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
    // The mask's block within the clip and the surface, worked out in 64 bits: a run is drawn in
    // a few pixels, and this is most of what a run that inks little costs.
    const int64_t left = std::max<int64_t>({clip.left, 0, x});
    const int64_t top = std::max<int64_t>({clip.top, 0, y});
    const int64_t right = std::min<int64_t>({clip.right, surface.width, x + width});
    const int64_t bottom = std::min<int64_t>({clip.bottom, surface.height, y + rows});
    if (left >= right || top >= bottom) return;
    const gdi::Rect area{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                         static_cast<int>(bottom)};
    // Blended with the colour the surface can hold; pixels are read and written as the surface's
    // format holds them.
    const uint32_t source = gdi::StorablePixel(surface, pixel);
    const bool subpixel = mode == GlyphMode::kSubpixel;
    const GreyBlend& grey = TheGreyBlend();
    const int step = subpixel ? 3 : 1;
    // Plain 32-bit pixels are read and written in place; other formats through the surface.
    const bool words = surface.format == nullptr && !surface.monochrome;
    const GreyColourBlend* colourBlend = words && !subpixel ? GreyBlendOf(source) : nullptr;
    if (colourBlend != nullptr) {
        // The common case, grey text on 32-bit pixels, from the colour's tables: empty coverage
        // leaves the pixel, full coverage stores the colour, the rest is one load a channel.
        const std::array<uint8_t, 256>& levels = grey.Levels();
        const int columns = area.right - area.left;
        for (int row = area.top; row < area.bottom; ++row) {
            const uint8_t* in = mask + (row - y) * pitch + (area.left - x);
            uint32_t* out = surface.row(row) + area.left;
            for (int column = 0; column < columns; ++column) {
                const uint32_t coverage = in[column];
                if (coverage == 0) continue;
                out[column] =
                    coverage == 255 ? source : colourBlend->Blend(out[column], levels[coverage]);
            }
        }
        return;
    }
    for (int row = area.top; row < area.bottom; ++row) {
        const uint8_t* in = mask + (row - y) * pitch + (area.left - x) * step;
        uint32_t* out = surface.row(row);
        for (int column = area.left; column < area.right; ++column, in += step) {
            const uint32_t first = in[0];
            const uint32_t second = in[subpixel ? 1 : 0];
            const uint32_t third = in[subpixel ? 2 : 0];
            if ((first | second | third) == 0) continue;
            uint32_t blended = source;
            if ((first & second & third) != 255) {
                const uint32_t under = words ? out[column] : gdi::ReadPixel(surface, column, row);
                const uint32_t coverage[3] = {first, second, third};
                blended = 0;
                for (int channel = 0; channel < 3; ++channel) {
                    const uint32_t alpha = coverage[channel];
                    const uint32_t destination = Channel(under, channel);
                    uint32_t value = destination;
                    if (alpha == 255) {
                        value = Channel(source, channel);
                    } else if (alpha != 0) {
                        value = subpixel
                                    ? SubpixelBlend(destination, Channel(source, channel), alpha)
                                    : grey.Blend(destination, Channel(source, channel), alpha);
                    }
                    blended |= value << (16 - 8 * channel);
                }
            }
            if (words) {
                out[column] = blended;
            } else {
                gdi::WritePixel(surface, column, row, blended);
            }
        }
    }
}

void BlendCoveragePixels(const gdi::Surface& surface, const gdi::Rect& clip, int64_t x, int64_t y,
                         const CoveragePixel* pixels, size_t count, GlyphMode mode,
                         uint32_t pixel) {
    if (count == 0 || surface.pixels == nullptr) return;
    const gdi::Rect area = gdi::Intersect(clip, surface.bounds());
    if (area.empty()) return;
    const auto inside = [&](int64_t column, int64_t row) {
        return column >= area.left && column < area.right && row >= area.top && row < area.bottom;
    };
    const bool words = surface.format == nullptr && !surface.monochrome;
    const GreyColourBlend* colourBlend = words && mode == GlyphMode::kGrey
                                             ? GreyBlendOf(gdi::StorablePixel(surface, pixel))
                                             : nullptr;
    if (colourBlend != nullptr) {
        // Grey text on 32-bit pixels, from the colour's tables, as the mask blend does it.
        const uint32_t source = gdi::StorablePixel(surface, pixel);
        const std::array<uint8_t, 256>& levels = TheGreyBlend().Levels();
        for (size_t i = 0; i < count; ++i) {
            const int64_t column = x + pixels[i].column, row = y + pixels[i].row;
            const uint32_t coverage = pixels[i].coverage[0];
            if (coverage == 0 || !inside(column, row)) continue;
            uint32_t& out = surface.row(static_cast<int>(row))[column];
            out = coverage == 255 ? source : colourBlend->Blend(out, levels[coverage]);
        }
        return;
    }
    const ptrdiff_t pitch = mode == GlyphMode::kSubpixel ? 3 : 1;
    for (size_t i = 0; i < count; ++i) {
        const int64_t column = x + pixels[i].column, row = y + pixels[i].row;
        if (!inside(column, row)) continue;
        BlendGlyphCoverage(surface, area, column, row, pixels[i].coverage, 1, 1, pitch, mode,
                           pixel);
    }
}

void BlendGlyphCoverageRepeated(const gdi::Surface& surface, const gdi::Rect& clip, int64_t x,
                                int64_t y, const uint8_t* mask, int width, int rows,
                                ptrdiff_t pitch, GlyphMode mode, uint32_t pixel, uint64_t times) {
    if (times == 0) return;
    BlendGlyphCoverage(surface, clip, x, y, mask, width, rows, pitch, mode, pixel);
    if (times == 1 || surface.pixels == nullptr || mask == nullptr) return;
    const gdi::Rect area =
        gdi::Intersect(gdi::Intersect(clip, surface.bounds()), ClampedBlock(x, y, width, rows));
    if (area.empty()) return;
    // A pixel that the blend no longer changes stays as it is: only the others are blended again,
    // one at a time, so that a stack costs what its pixels still move, not its height.
    struct Moving {
        int column, row;
        uint32_t value;
    };
    std::vector<Moving> moving;
    const int step = mode == GlyphMode::kSubpixel ? 3 : 1;
    const auto blendOne = [&](const Moving& at) {
        const uint8_t* in = mask + (at.row - y) * pitch + (at.column - x) * step;
        BlendGlyphCoverage(surface, clip, at.column, at.row, in, 1, 1, pitch, mode, pixel);
        return gdi::ReadPixel(surface, at.column, at.row);
    };
    for (int row = area.top; row < area.bottom; ++row) {
        for (int column = area.left; column < area.right; ++column) {
            Moving at{column, row, gdi::ReadPixel(surface, column, row)};
            const uint32_t next = blendOne(at);
            if (next != at.value) moving.push_back(Moving{column, row, next});
        }
    }
    // Two blends done: the first of the stack and the probe above.
    for (uint64_t done = 2; done < times && !moving.empty(); ++done) {
        size_t kept = 0;
        for (const Moving& at : moving) {
            const uint32_t next = blendOne(at);
            if (next != at.value) moving[kept++] = Moving{at.column, at.row, next};
        }
        moving.resize(kept);
    }
}

}  // namespace pvw::text
