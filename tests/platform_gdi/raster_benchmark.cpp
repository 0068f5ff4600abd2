// Speed of the raster core's hot paths and of the GDI calls the preview makes most often.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "raster.h"

namespace {

using pvw::gdi::Rect;
using pvw::gdi::Surface;

// Glyph-sized runs: 12 × 16 coverage masks set along lines of text across a 320 × 240 canvas, as a
// paint of number text does. The first mask has partial coverage everywhere (the blend's worst
// case); the second is shaped like a glyph: mostly empty or full, with anti-aliased edges.
std::vector<uint8_t> GlyphMask(bool shaped) {
    std::vector<uint8_t> mask(12 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 12; ++x) {
            uint8_t& value = mask[static_cast<size_t>(y * 12 + x)];
            if (!shaped) {
                value = static_cast<uint8_t>(1 + (y * 12 + x) * 37 % 254);
                continue;
            }
            // A ring: full between radii 3 and 5, a one-pixel ramp on either side.
            const int dx = 2 * x - 11, dy = 2 * y - 15;
            const int distance = (dx * dx + dy * dy) / 4;
            value = distance < 6 || distance > 36 ? 0 : distance < 9 || distance > 25 ? 128 : 255;
        }
    }
    return mask;
}

void BlendGlyphRuns(benchmark::State& state) {
    const int width = 320, height = 240;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x00FAFAFAu);
    Surface surface{pixels.data(), width, height, width, false};
    const std::vector<uint8_t> mask = GlyphMask(state.range(0) != 0);
    int x = 0, y = 0;
    for (auto _ : state) {
        BlendCoverage(surface, surface.bounds(), x, y, mask.data(), 12, 16, 12, 0x00336699u);
        x += 10;
        if (x >= width) x = 0, y = (y + 20) % height;
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 12 * 16);
}
BENCHMARK(BlendGlyphRuns)->Arg(0)->Arg(1);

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

// BitBlt of a 640 × 480 block between two 32-bit bitmaps: the copy the preview makes on its own
// path, and operations evaluated bit by bit over the brush, source and destination.
void BitBltCanvas(benchmark::State& state) {
    const auto code = static_cast<DWORD>(state.range(0));
    HDC target = CreateCompatibleDC(nullptr);
    HDC source = CreateCompatibleDC(nullptr);
    HBITMAP targetBitmap = CreateCompatibleBitmap(nullptr, 640, 480);
    HBITMAP sourceBitmap = CreateCompatibleBitmap(nullptr, 640, 480);
    HGDIOBJ targetStock = SelectObject(target, targetBitmap);
    HGDIOBJ sourceStock = SelectObject(source, sourceBitmap);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    HGDIOBJ brushStock = SelectObject(target, brush);
    for (auto _ : state) {
        benchmark::DoNotOptimize(BitBlt(target, 0, 0, 640, 480, source, 0, 0, code));
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
    SelectObject(target, brushStock);
    SelectObject(target, targetStock);
    SelectObject(source, sourceStock);
    DeleteObject(brush);
    DeleteObject(targetBitmap);
    DeleteObject(sourceBitmap);
    DeleteDC(target);
    DeleteDC(source);
}
BENCHMARK(BitBltCanvas)->Arg(SRCCOPY)->Arg(SRCINVERT)->Arg(PATINVERT)->Arg(0x00E20746);

}  // namespace
