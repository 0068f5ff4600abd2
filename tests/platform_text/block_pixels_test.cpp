// The pixel loops of a run's block on a plain ground, each instruction set's kernel on its own
// (whichever one this machine's runs would pick): at every width from 1 to 40 pixels, on rows
// that lie further apart than the block is wide and start off any vector boundary, the check
// sees a pixel that differs wherever it is and in whichever bit, and nothing outside the block;
// the copy writes every pixel of the block and nothing beside it.
#include "platform/text/block_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pvw::text::test {
namespace {

namespace bp = pvw::text::block_pixels;

using AllEqualKernel = bool (*)(const uint32_t*, ptrdiff_t, int, int, uint32_t);
using CopyKernel = void (*)(const uint32_t*, int, int, uint32_t*, ptrdiff_t);

struct Kernels {
    std::string name;
    int narrowest;  // the fewest columns the kernel takes
    AllEqualKernel allEqual;
    CopyKernel copy;
};

std::vector<Kernels> AvailableKernels() {
    std::vector<Kernels> kernels = {{"plain", 1, bp::AllEqualPlain, bp::CopyPlain},
                                    {"dispatched", 1, bp::AllEqual, bp::Copy}};
#if defined(__SSE2__)
    kernels.push_back({"sse2", 4, bp::AllEqualSse2, bp::CopySse2});
#endif
#if defined(PVW_BLOCK_PIXELS_AVX2)
    if (bp::HasAvx2()) kernels.push_back({"avx2", 8, bp::AllEqualAvx2, bp::CopyAvx2});
#endif
    return kernels;
}

constexpr int kRows = 3;
constexpr int kMargin = 5;  // pixels around the block on every side, and the first row's offset
constexpr uint32_t kGround = 0x00F0E0D0u;

// A surface around a block of the given width: rows wider than the block by a margin each side.
struct Ground {
    explicit Ground(int columns)
        : stride(columns + 2 * kMargin + 3),
          pixels(static_cast<size_t>(stride) * (kRows + 2 * kMargin) + 1, kGround) {}
    // One word in: the block's first pixel sits off any 16- or 32-byte boundary.
    uint32_t* at(int x, int y) { return pixels.data() + 1 + (y + kMargin) * stride + x + kMargin; }
    ptrdiff_t stride;
    std::vector<uint32_t> pixels;
};

TEST(BlockPixels, TheCheckSeesEveryPixelOfTheBlockAndNothingBeyondIt) {
    for (const Kernels& kernel : AvailableKernels()) {
        for (int columns = kernel.narrowest; columns <= 40; ++columns) {
            SCOPED_TRACE(kernel.name + ", " + std::to_string(columns) + " columns");
            Ground ground(columns);
            EXPECT_TRUE(kernel.allEqual(ground.at(0, 0), ground.stride, columns, kRows, kGround));
            for (int y = 0; y < kRows; ++y) {
                for (int x = 0; x < columns; ++x) {
                    // A different bit each time: a check that ignores a byte or a lane misses some.
                    uint32_t& pixel = *ground.at(x, y);
                    pixel = kGround ^ (1u << ((x + 7 * y) % 32));
                    EXPECT_FALSE(
                        kernel.allEqual(ground.at(0, 0), ground.stride, columns, kRows, kGround))
                        << "odd pixel at " << x << ", " << y;
                    pixel = kGround;
                }
            }
            // Odd pixels just outside the block on each side are not its business.
            *ground.at(-1, 0) = *ground.at(columns, 1) = *ground.at(0, -1) =
                *ground.at(columns - 1, kRows) = 0;
            EXPECT_TRUE(kernel.allEqual(ground.at(0, 0), ground.stride, columns, kRows, kGround));
        }
    }
}

TEST(BlockPixels, TheCopyWritesEveryPixelOfTheBlockAndNothingBesideIt) {
    for (const Kernels& kernel : AvailableKernels()) {
        for (int columns = kernel.narrowest; columns <= 40; ++columns) {
            SCOPED_TRACE(kernel.name + ", " + std::to_string(columns) + " columns");
            std::vector<uint32_t> block(static_cast<size_t>(columns) * kRows);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = 0x01000000u + static_cast<uint32_t>(i);
            Ground ground(columns);
            kernel.copy(block.data(), columns, kRows, ground.at(0, 0), ground.stride);
            for (int y = -kMargin; y < kRows + kMargin; ++y) {
                for (int x = -kMargin; x < columns + kMargin; ++x) {
                    const bool inside = x >= 0 && x < columns && y >= 0 && y < kRows;
                    const uint32_t expected =
                        inside ? block[static_cast<size_t>(y) * columns + x] : kGround;
                    ASSERT_EQ(*ground.at(x, y), expected) << "at " << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace pvw::text::test
