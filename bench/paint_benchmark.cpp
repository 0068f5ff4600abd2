// One paint of the preview at sizes from a small dialog's to a poster's: through the plug-in loaded
// by path with the host kit, called exactly as pvw-render and a driver's dialog call it; the same
// picture drawn by a cairo peer; and two baselines, the frame's fills and the one copy to the host
// without any text, on memory mapped once and on memory mapped afresh each paint. All with the
// default settings and the number 0012345 (bench/paint_cases.h); paint_instructions counts the
// instructions of the same paints. Set PVW_BENCH_PICTURES to a folder to have the plug-in and the
// peer write the picture they paint there once, to check by eye that both draw the same thing; the
// counters say how many copies of the number each handed over and how large it measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paint_baseline.h"
#include "bench/paint_cases.h"
#include "bench/preview_frame.h"
#include "pvw_trace.h"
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

using pvw::bench::DefaultSettings;
using pvw::bench::kNumberText;

void PictureSizes(benchmark::internal::Benchmark* benchmark) {
    for (const pvw::bench::PictureSize size : pvw::bench::kPictureSizes) {
        benchmark->Args({size.width, size.height});
    }
}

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

// What one traced paint handed to GDI: the copies of the number drawn and the extent measured.
struct TracedPaint {
    int copies = 0;
    int textWidth = 0;
    int textHeight = 0;
};

// Reads the platform layer's call record of one paint. Runs of like calls are recorded as one
// line, "copies xN: ...".
TracedPaint ReadTrace(const std::string& record) {
    TracedPaint paint;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("ExtTextOutW(") != std::string::npos) {
            int run = 1;
            if (line.rfind("copies x", 0) == 0) run = std::atoi(line.c_str() + 8);
            paint.copies += run;
        }
        if (line.rfind("GetTextExtentPointI(", 0) == 0) {
            const std::size_t size = line.find("size=");
            if (size != std::string::npos) {
                paint.textWidth = std::atoi(line.c_str() + size + 5);
                const std::size_t by = line.find('x', size);
                if (by != std::string::npos) paint.textHeight = std::atoi(line.c_str() + by + 1);
            }
        }
    }
    return paint;
}

// Paints the settings once, recorded, to check them and to read what the paint drew (and to let
// PVW_BENCH_PICTURES keep the picture under the given name), then measures each repaint on the
// same object and canvas.
void MeasureRepaints(benchmark::State& state, const SettingsList& settings, int width, int height,
                     const char* pictureName = nullptr) {
    PreviewObject object(Plugin());
    HostBitmap canvas(width, height);
    PvwTraceBegin(PVW_TRACE_MODULE_CALLS);
    const int painted = object.Paint(settings, canvas.dc());
    std::string record(PvwTraceEnd(nullptr, 0), '\0');
    PvwTraceEnd(record.data(), static_cast<UINT>(record.size()));
    if (painted == 0) {
        state.SkipWithError("PVW_PaintImage returned 0");
        return;
    }
    if (pictureName != nullptr) {
        if (const std::string path = PicturePath(pictureName, width, height); !path.empty()) {
            WritePng(canvas, 1, path);
        }
    }
    const TracedPaint traced = ReadTrace(record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.Paint(settings, canvas.dc()));
    }
    state.counters["copies"] = traced.copies;
    state.counters["text_w"] = traced.textWidth;
    state.counters["text_h"] = traced.textHeight;
}

void SetPixelCounters(benchmark::State& state, int width, int height) {
    state.counters["pixels"] = static_cast<double>(width) * height;
    state.SetItemsProcessed(state.iterations());
}

void PluginPaint(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    MeasureRepaints(state, SettingsList(DefaultSettings()), width, height, "plugin");
    SetPixelCounters(state, width, height);
}
BENCHMARK(PluginPaint)->Apply(PictureSizes)->Unit(benchmark::kMicrosecond);

#if defined(PVW_CAIRO_PEER)
void CairoPeerPaint(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<uint32_t> peerPixels;
    pvw::bench::PeerPicture picture =
        pvw::bench::PaintCairoPeer(width, height, kNumberText, pvw::bench::kNumberPixel,
                                   PicturePath("cairo", width, height), &peerPixels);
    // How far the peer's picture is from the plug-in's: where both draw bi-level glyphs they
    // should be the same pixels; at grey sizes only the blend of the glyphs' edges may differ.
    {
        PreviewObject object(Plugin());
        HostBitmap canvas(width, height);
        if (object.Paint(SettingsList(DefaultSettings()), canvas.dc()) == 0) {
            state.SkipWithError("PVW_PaintImage returned 0");
            return;
        }
        double differing = 0;
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = canvas.Row(y);
            for (int x = 0; x < width; ++x) {
                if ((row[x] & 0xFFFFFF) != peerPixels[static_cast<std::size_t>(y) * width + x]) {
                    ++differing;
                }
            }
        }
        state.counters["differing_pct"] = 100 * differing / (static_cast<double>(width) * height);
    }
    for (auto _ : state) {
        picture = pvw::bench::PaintCairoPeer(width, height, kNumberText, pvw::bench::kNumberPixel);
        benchmark::DoNotOptimize(picture);
    }
    state.counters["copies"] = picture.copies;
    state.counters["text_w"] = picture.textWidth;
    state.counters["text_h"] = picture.textHeight;
    state.counters["em"] = picture.emHeight;
    state.counters["grey"] = picture.grey ? 1 : 0;
    SetPixelCounters(state, width, height);
}
BENCHMARK(CairoPeerPaint)->Apply(PictureSizes)->Unit(benchmark::kMicrosecond);
#endif

// The baseline on memory already mapped: the canvas and the host's pixels are mapped and touched
// once, outside the loop; each paint is the frame's fills and the copy.
void BaselineMapped(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const pvw::bench::MappedPixels canvas(width, height);
    const pvw::bench::MappedPixels host(width, height);
    pvw::bench::PaintBaseline(canvas.data(), host.data(), width, height);
    for (auto _ : state) {
        pvw::bench::PaintBaseline(canvas.data(), host.data(), width, height);
        benchmark::DoNotOptimize(host.data());
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, width, height);
}
BENCHMARK(BaselineMapped)->Apply(PictureSizes)->Unit(benchmark::kMicrosecond);

// The baseline with a canvas mapped afresh each paint, as a new bitmap is: a new mapping, a page
// fault and a zeroed page for each page the fills reach, and the mapping given back after the copy.
// The host's pixels stay mapped, as the host's bitmap does.
void BaselineAfresh(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const pvw::bench::MappedPixels host(width, height);
    pvw::bench::PaintBaselineAfresh(host.data(), width, height);
    for (auto _ : state) {
        pvw::bench::PaintBaselineAfresh(host.data(), width, height);
        benchmark::DoNotOptimize(host.data());
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, width, height);
}
BENCHMARK(BaselineAfresh)->Apply(PictureSizes)->Unit(benchmark::kMicrosecond);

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

}  // namespace
