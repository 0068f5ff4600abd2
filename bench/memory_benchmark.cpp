// The plug-in's memory in steady painting, through the plug-in loaded by path and called as a
// host calls it, with the default settings and the number 0012345: the resident memory of the
// process after 1 000 and after 100 000 paints of one object at one size, and its peak while
// painting a 4000x3000 picture. A program of its own, so that nothing else measured raises the
// process's peak. The figures are counters, read from /proc/self/status; nothing here asserts one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/paint_cases.h"
#include "tools/host/host_bitmap.h"
#include "tools/host/plugin_library.h"
#include "tools/host/settings_list.h"

namespace {

using pvw::host::HostBitmap;
using pvw::host::PluginLibrary;
using pvw::host::PreviewObject;
using pvw::host::SettingsList;

constexpr double kKiBPerMiB = 1024.0;

const PluginLibrary& Plugin() {
    static const PluginLibrary library(PVW_PREVIEW_PLUGIN_PATH);
    return library;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1 when it cannot be read.
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Starts the process's peak resident memory afresh from what is resident now.
bool ResetPeak() {
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (file == nullptr) return false;
    const bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

// range(0) x range(1), one object painting range(2) times: the resident memory after the first
// 1 000 paints and after all of them. A paint that leaks or a cache that keeps growing shows as
// the difference.
void PluginResidentMemory(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const long paints = state.range(2);
    const SettingsList settings(pvw::bench::DefaultSettings());
    long early = -1;
    long late = -1;
    for (auto _ : state) {
        PreviewObject object(Plugin());
        HostBitmap canvas(width, height);
        for (long paint = 1; paint <= paints; ++paint) {
            if (object.Paint(settings, canvas.dc()) == 0) {
                state.SkipWithError("PVW_PaintImage returned 0");
                return;
            }
            if (paint == 1000) early = StatusKiB("VmRSS");
        }
        late = StatusKiB("VmRSS");
    }
    state.counters["rss_1000_MiB"] = early / kKiBPerMiB;
    state.counters["rss_last_MiB"] = late / kKiBPerMiB;
    state.counters["growth_KiB"] = static_cast<double>(late - early);
}
BENCHMARK(PluginResidentMemory)
    ->Args({300, 200, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// range(2) paints of range(0) x range(1) on one object into a host bitmap made before them: the
// peak resident memory of the process while they run, beside what was resident before the host's
// bitmap was made and a budget of three canvases (the host's bitmap, the new canvas and the
// previous one until the paint gives it back) and 32 MiB.
void PluginPeakMemory(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const long paints = state.range(2);
    const SettingsList settings(pvw::bench::DefaultSettings());
    const double canvasMiB = static_cast<double>(width) * height * 4 / (1024.0 * 1024.0);
    long before = -1;
    long peak = -1;
    long after = -1;
    for (auto _ : state) {
        PreviewObject object(Plugin());
        before = StatusKiB("VmRSS");
        if (!ResetPeak()) {
            state.SkipWithError("cannot reset the peak resident memory (/proc/self/clear_refs)");
            return;
        }
        HostBitmap canvas(width, height);
        for (long paint = 0; paint < paints; ++paint) {
            if (object.Paint(settings, canvas.dc()) == 0) {
                state.SkipWithError("PVW_PaintImage returned 0");
                return;
            }
        }
        peak = StatusKiB("VmHWM");
        after = StatusKiB("VmRSS");
    }
    state.counters["canvas_MiB"] = canvasMiB;
    state.counters["rss_before_MiB"] = before / kKiBPerMiB;
    state.counters["peak_MiB"] = peak / kKiBPerMiB;
    state.counters["rss_after_MiB"] = after / kKiBPerMiB;
    state.counters["budget_MiB"] = 3 * canvasMiB + 32;
}
BENCHMARK(PluginPeakMemory)->Args({4000, 3000, 20})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
