// One paint of the preview at a dialog's size and at a large size: through the plug-in loaded by
// path with the host kit, called exactly as pvw-render and a driver's dialog call it, and, for
// comparison, the same picture drawn by a cairo peer. Set PVW_BENCH_PICTURES to a folder to have
// each benchmark write the picture it paints there once, to check by eye that both draw the same
// thing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/host_bitmap.h"
#include "tools/host/plugin_library.h"
#include "tools/host/settings_list.h"
#include "tools/render/png_output.h"

#if defined(PVW_CAIRO_PEER)
#include "bench/cairo_peer.h"
#endif

namespace {

using pvw::host::HostBitmap;
using pvw::host::PluginLibrary;
using pvw::host::PreviewObject;
using pvw::host::Setting;
using pvw::host::SettingsList;
using pvw::render::WritePng;

const std::vector<Setting> kSettings = {
    {u"secretnumbering_number", u"0012345"},
    {u"secretnumbering_color", u"blue"},
    {u"secretnumbering_density", u"middle"},
};

std::string PicturePath(const std::string& name, int width, int height) {
    const char* folder = std::getenv("PVW_BENCH_PICTURES");
    if (folder == nullptr || *folder == '\0') return "";
    return std::string(folder) + "/" + name + "-" + std::to_string(width) + "x" +
           std::to_string(height) + ".png";
}

const PluginLibrary& Plugin() {
    static const PluginLibrary library(PVW_PREVIEW_PLUGIN_PATH);
    return library;
}

// Paints the settings once to check them (and to let PVW_BENCH_PICTURES keep the picture under
// the given name), then measures each repaint on the same object and canvas.
void MeasureRepaints(benchmark::State& state, const SettingsList& settings, int width, int height,
                     const char* pictureName = nullptr) {
    PreviewObject object(Plugin());
    HostBitmap canvas(width, height);
    if (object.Paint(settings, canvas.dc()) == 0) {
        state.SkipWithError("PVW_PaintImage returned 0");
        return;
    }
    if (pictureName != nullptr) {
        if (const std::string path = PicturePath(pictureName, width, height); !path.empty()) {
            WritePng(canvas, 1, path);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.Paint(settings, canvas.dc()));
    }
}

void PluginPaint(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    MeasureRepaints(state, SettingsList(kSettings), width, height, "plugin");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PluginPaint)->Args({300, 200})->Args({1200, 900})->Unit(benchmark::kMicrosecond);

// A number text of range(0) digits at 1200x900: the paint must grow with the text, not with its
// square (the grid reaches as far below the page as the text is wide).
void PluginPaintLongNumber(benchmark::State& state) {
    const std::u16string number(static_cast<std::size_t>(state.range(0)), u'7');
    MeasureRepaints(state, SettingsList{{u"secretnumbering_number", number}}, 1200, 900);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(PluginPaintLongNumber)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Number texts that measure next to nothing: characters the selected font lacks, drawn in its
// fallback glyph, which has no advance at the pixel size of a small preview but still has an
// image. The grid then steps one pixel at a time and every copy stacks the whole text at one place.
// range(0) copies of the character range(1) at range(2) x range(3); a large paper (range(4),
// hundredths of a millimetre across, 1.4 times that down) shrinks the font at the large size too.
void PluginPaintUnmeasuredText(benchmark::State& state) {
    const std::u16string number(static_cast<std::size_t>(state.range(0)),
                                static_cast<char16_t>(state.range(1)));
    const int width = static_cast<int>(state.range(2));
    const int height = static_cast<int>(state.range(3));
    std::vector<Setting> list = {{u"secretnumbering_number", number}};
    if (state.range(4) != 0) {
        const std::string across = std::to_string(state.range(4));
        const std::string down = std::to_string(state.range(4) * 14 / 10);
        list.push_back({u"documentsize_x", std::u16string(across.begin(), across.end())});
        list.push_back({u"documentsize_y", std::u16string(down.begin(), down.end())});
    }
    MeasureRepaints(state, SettingsList(list), width, height);
}
BENCHMARK(PluginPaintUnmeasuredText)
    ->ArgNames({"units", "char", "w", "h", "paper"})
    ->Args({40000, 0x4E00, 100, 300, 0})  // a CJK ideograph on a Western interface
    ->Args({1000, 0x4E00, 300, 300, 0})
    ->Args({8000, 0xD83D, 100, 300, 0})   // lone high surrogates
    ->Args({15618, 0x02FF, 305, 316, 0})  // a modifier letter the font lacks
    ->Args({40000, 0x4E00, 1200, 900, 100000})
    ->Args({200000, 0x4E00, 1200, 900, 100000})
    ->Unit(benchmark::kMillisecond);

// A million-digit number on the default sheet: few copies show, each as long as the text.
void PluginPaintMillionDigits(benchmark::State& state) {
    std::u16string number;
    for (int i = 0; i < 100000; ++i) number += u"1234567890";
    MeasureRepaints(state, SettingsList{{u"secretnumbering_number", number}}, 300, 200);
}
BENCHMARK(PluginPaintMillionDigits)->Unit(benchmark::kMillisecond);

#if defined(PVW_CAIRO_PEER)
void CairoPeerPaint(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // "blue" at "middle": each channel mixed with 250 at 60 percent, as the plug-in colours it.
    const pvw::bench::PeerColour colour{100 / 255.0, 100 / 255.0, 253 / 255.0};
    int copies = pvw::bench::PaintCairoPeer(width, height, "0012345", colour,
                                            PicturePath("cairo", width, height));
    for (auto _ : state) {
        copies = pvw::bench::PaintCairoPeer(width, height, "0012345", colour);
        benchmark::DoNotOptimize(copies);
    }
    state.counters["copies"] = copies;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CairoPeerPaint)->Args({300, 200})->Args({1200, 900})->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
