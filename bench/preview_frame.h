// What the preview paints with its default settings, for the programs that measure the plug-in
// against other ways of painting the same picture: the page fitted into the image as the plug-in
// fits it (an upright A3 sheet), the frame's colours and the number's colour.
#ifndef PVW_BENCH_PREVIEW_FRAME_H
#define PVW_BENCH_PREVIEW_FRAME_H

#include <cstdint>

namespace pvw::bench {

struct Rect {
    int left, top, right, bottom;
};

// The default sheet in thousandths of an inch (A3, upright).
constexpr int kPaperWidth = 11690;
constexpr int kPaperHeight = 16533;

// Pixels as a 32-bit top-down bitmap holds them, 0x00RRGGBB.
constexpr uint32_t kBackgroundPixel = 0xFEFEFE;  // fill and outline of the whole image
constexpr uint32_t kShadowPixel = 0x7F7F7F;      // fill and outline of the shadow
constexpr uint32_t kPageFillPixel = 0xFAFAFA;
constexpr uint32_t kPageOutlinePixel = 0x010101;
// The number in the default colour, black at middle density: each channel mixed with 250 at 60
// percent.
constexpr uint32_t kNumberPixel = 0x646464;

// The page of an upright sheet fitted into width × height pixels: 10 pixels above, 20 below,
// centred across, each far side truncated from start + length as the plug-in computes it.
inline Rect PageRect(int width, int height) {
    const double ratio = static_cast<double>(kPaperWidth) / kPaperHeight;
    const double w = (height - 30) * ratio;
    return {static_cast<int>((width - w) * 0.5), 10, static_cast<int>((width - w) * 0.5 + w),
            height - 20};
}

// The shadow: the page moved two pixels right and down.
inline Rect ShadowRect(Rect page) {
    return {page.left + 2, page.top + 2, page.right + 2, page.bottom + 2};
}

}  // namespace pvw::bench

#endif  // PVW_BENCH_PREVIEW_FRAME_H
