// The coverage blend of the raster core, which the text room draws anti-aliased glyphs with.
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
    // One row per (destination, coverage) pair; each pixel carries three different channel values,
    // so that a carry between channels would show.
    std::vector<uint32_t> row(256);
    std::vector<uint8_t> mask(256);
    for (uint32_t source = 0; source < 256; source += 5) {
        const uint32_t sourcePixel = (source << 16) | ((255 - source) << 8) | (source ^ 0x5A);
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
            for (uint32_t destination = 0; destination < 256; ++destination) {
                row[destination] =
                    ((255 - destination) << 16) | (destination << 8) | (destination ^ 0xA5);
                mask[destination] = static_cast<uint8_t>(alpha);
            }
            Surface surface{row.data(), 256, 1, 256, false};
            BlendCoverage(surface, surface.bounds(), 0, 0, mask.data(), 256, 1, 256, sourcePixel);
            for (uint32_t destination = 0; destination < 256; ++destination) {
                const uint32_t expected = (ExactChannel(255 - destination, source, alpha) << 16) |
                                          (ExactChannel(destination, 255 - source, alpha) << 8) |
                                          ExactChannel(destination ^ 0xA5, source ^ 0x5A, alpha);
                if (row[destination] != expected) {
                    FAIL() << "source " << source << " destination " << destination << " coverage "
                           << alpha << ": " << std::hex << row[destination] << " instead of "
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
