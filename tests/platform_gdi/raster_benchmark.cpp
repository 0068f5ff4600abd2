// Speed of the raster core's hot paths and of the GDI calls the preview makes most often.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "raster.h"

namespace {

using pvw::gdi::Rect;
using pvw::gdi::Surface;

// A glyph-sized run: a 12 × 16 coverage mask with an anti-aliased edge, blended many times over a
// 640 × 480 canvas as a paint of number text does.
void BlendGlyphRuns(benchmark::State& state) {
    std::vector<uint32_t> pixels(640 * 480, 0x00FAFAFAu);
    Surface surface{pixels.data(), 640, 480, 640, false};
    std::vector<uint8_t> mask(12 * 16);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>((i * 37) % 256);
    int x = 0;
    for (auto _ : state) {
        BlendCoverage(surface, surface.bounds(), x, (x * 7) % 470, mask.data(), 12, 16, 12,
                      0x00336699u);
        x = (x + 13) % 630;
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 12 * 16);
}
BENCHMARK(BlendGlyphRuns);

void FillCanvas(benchmark::State& state) {
    std::vector<uint32_t> pixels(640 * 480);
    Surface surface{pixels.data(), 640, 480, 640, false};
    for (auto _ : state) {
        FillRect(surface, surface.bounds(), Rect{0, 0, 640, 480}, 0x00FEFEFEu);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(FillCanvas);

void SetTextColorCalls(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    COLORREF color = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SetTextColor(dc, ++color));
    DeleteDC(dc);
}
BENCHMARK(SetTextColorCalls);

void SelectObjectPairs(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    for (auto _ : state) {
        HGDIOBJ previous = SelectObject(dc, pen);
        benchmark::DoNotOptimize(SelectObject(dc, previous));
    }
    DeleteDC(dc);
    DeleteObject(pen);
}
BENCHMARK(SelectObjectPairs);

void RectangleOnCanvas(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 640, 480);
    HGDIOBJ stock = SelectObject(dc, bitmap);
    for (auto _ : state) benchmark::DoNotOptimize(Rectangle(dc, 10, 10, 630, 470));
    SelectObject(dc, stock);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
BENCHMARK(RectangleOnCanvas);

}  // namespace
