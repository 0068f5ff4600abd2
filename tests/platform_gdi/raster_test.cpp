// The coverage blend of the raster core, which the text layer draws anti-aliased glyphs with.
#include "raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pvw::gdi {
namespace {

// The exact result: dst + (src − dst)·a/255 rounded to nearest (never a tie: 255 is odd).
uint32_t ExactChannel(uint32_t destination, uint32_t source, uint32_t alpha) {
    const uint32_t numerator = destination * (255 - alpha) + source * alpha;
    return (2 * numerator + 255) / 510;
}

TEST(GdiBlendCoverage, EveryChannelValueAndCoverageRoundsExactly) {
    // Each row holds every destination value (and three more, so that the row does not end on a
    // multiple of four pixels) with three different channel values per pixel, so that a carry
    // between channels would show. Rows mix coverages: one coverage per row, then a row where
    // coverage varies pixel by pixel.
    constexpr int kWidth = 259;
    std::vector<uint32_t> row(kWidth);
    std::vector<uint8_t> mask(kWidth);
    auto destinationOf = [](int column) { return static_cast<uint32_t>(column % 256); };
    for (uint32_t source = 0; source < 256; source += 5) {
        const uint32_t sourcePixel = (source << 16) | ((255 - source) << 8) | (source ^ 0x5A);
        for (uint32_t pass = 0; pass < 257; ++pass) {
            for (int column = 0; column < kWidth; ++column) {
                const uint32_t destination = destinationOf(column);
                row[column] = ((255 - destination) << 16) | (destination << 8) |
                              (destination ^ 0xA5) | 0xFF000000u;
                mask[column] = static_cast<uint8_t>(pass < 256 ? pass : (column * 7) % 256);
            }
            Surface surface{row.data(), kWidth, 1, kWidth, false};
            BlendCoverage(surface, surface.bounds(), 0, 0, mask.data(), kWidth, 1, kWidth,
                          sourcePixel);
            for (int column = 0; column < kWidth; ++column) {
                const uint32_t destination = destinationOf(column);
                const uint32_t alpha = mask[column];
                uint32_t expected = (ExactChannel(255 - destination, source, alpha) << 16) |
                                    (ExactChannel(destination, 255 - source, alpha) << 8) |
                                    ExactChannel(destination ^ 0xA5, source ^ 0x5A, alpha);
                // Untouched pixels keep their unused byte; blended ones come out as pixel words.
                if (alpha == 0) expected |= 0xFF000000u;
                if (row[column] != expected) {
                    FAIL() << "source " << source << " destination " << destination << " coverage "
                           << alpha << ": " << std::hex << row[column] << " instead of "
                           << expected;
                }
            }
        }
    }
}

TEST(GdiBlendCoverage, ClipsTheMaskAndHonoursItsPitch) {
    // A 3 × 2 mask stored with a pitch of 4, placed at (-1, 1) on a 4 × 3 surface clipped to
    // columns 0..1: only mask columns 1 and 2 of both rows fall inside, column 2 outside the clip.
    const uint8_t mask[] = {255, 255, 255, 7, 255, 255, 255, 7};
    std::vector<uint32_t> pixels(12, 0x000000u);
    Surface surface{pixels.data(), 4, 3, 4, false};
    BlendCoverage(surface, Rect{0, 0, 1, 3}, -1, 1, mask, 3, 2, 4, 0x00ABCDEFu);
    const std::vector<uint32_t> expected = {0, 0, 0, 0, 0x00ABCDEFu, 0, 0, 0, 0x00ABCDEFu, 0, 0, 0};
    EXPECT_EQ(pixels, expected);
    // Entirely outside: nothing happens and nothing is read.
    BlendCoverage(surface, surface.bounds(), INT32_MAX - 1, INT32_MIN, mask, 3, 2, 4, 0xFFFFFFu);
    EXPECT_EQ(pixels, expected);
}

TEST(GdiBlendCoverage, MonochromeSurfaceStoresBlackOrWhite) {
    const uint8_t mask[] = {255, 200, 100, 0};
    std::vector<uint32_t> pixels(4, 0x000000u);
    Surface surface{pixels.data(), 4, 1, 4, true};
    BlendCoverage(surface, surface.bounds(), 0, 0, mask, 4, 1, 4, 0xFFFFFFu);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFFFFu, 0xFFFFFFu, 0, 0}));
}

TEST(GdiFillRect, FillsOnlyTheClippedRectangleOfABottomUpSurface) {
    std::vector<uint32_t> memory(6, 0);
    // Bottom-up: picture row 0 is the last row in memory.
    Surface surface{memory.data() + 3, 3, 2, -3, false};
    FillRect(surface, Rect{1, 0, 3, 1}, Rect{-10, -10, 10, 10}, 0x123456u);
    EXPECT_EQ(memory, (std::vector<uint32_t>{0, 0, 0, 0, 0x123456u, 0x123456u}));
}

}  // namespace
}  // namespace pvw::gdi
