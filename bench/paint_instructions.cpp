// The instructions of one steady paint, counted by callgrind: the same paints paint_benchmark times
// (the plug-in loaded by path and called as pvw-render calls it, the cairo peer, the two
// baselines). Each is painted a few times first, so that no paint counted is the first, which
// loads fonts and fills caches, or the second, which still finds no canvas given back to reuse.
// Then a few paints are counted, each alone between callgrind's instrumentation toggles and dumped
// under the name of its timed benchmark ("PluginPaint/300/200"): every count is exactly one paint,
// and the reporting script takes their median and sets it beside the time.
//
//   valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=DIR/callgrind.out
//            paint_instructions [--warm-up N] [--paints N] [--series NAME,...] [WxH ...]
//
// Without sizes it counts every size the timed table has; without --series, every series built.
// Unlike a time, the count does not depend on the machine's load: it is what the code does.
#include <dlfcn.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/paint_baseline.h"
#include "bench/paint_cases.h"
#include "bench/preview_frame.h"
#include "tools/host/host_bitmap.h"
#include "tools/host/plugin_library.h"
#include "tools/host/settings_list.h"

#if defined(PVW_CAIRO_PEER)
#include "bench/cairo_peer.h"
#endif

// The paints' instructions in malloc depend on how the heap was laid out before them, and two
// libraries lay it out by chance: fontconfig parses its configuration with expat, which salts its
// hash tables with bytes from arc4random_buf, and keeps its caches in a skip list whose levels it
// draws from random_r seeded with the time through initstate_r. Either made the counts of the same
// paint differ from run to run, by up to 1 500 instructions, all in malloc. This program's own
// arc4random_buf and initstate_r (exported, so that they come before the C library's for every
// library in the process) give the same bytes and the same seed in every run. Nothing else here
// asks for them, and neither choice is of any consequence for a salt that guards a parser from
// hostile input or for the shape of a skip list.
extern "C" void arc4random_buf(void* buffer, std::size_t size) noexcept {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
}

extern "C" int initstate_r(unsigned int /*seed*/, char* state, std::size_t size,
                           random_data* data) noexcept {
    using Function = int (*)(unsigned int, char*, std::size_t, random_data*);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "initstate_r"));
    if (next == nullptr) return -1;
    return next(1, state, size, data);
}

namespace {

using pvw::bench::PictureSize;
using pvw::host::HostBitmap;
using pvw::host::PluginLibrary;
using pvw::host::PreviewObject;
using pvw::host::SettingsList;

// The first paint of a size loads the fonts and fills the glyph caches; the second still makes its
// canvas fresh, as the previous one is not yet given back; from the third on every paint of the
// plug-in does the same work. One more for good measure.
constexpr int kDefaultWarmUps = 3;
// Steady paints still differ by a few hundred instructions, in malloc, as the heap's free lists
// change from paint to paint; a few counted paints show by how much.
constexpr int kDefaultPaints = 5;
constexpr int kMaxSide = 16384;

// A paint that did not paint: the count would be of something else.
class PaintFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Counting {
    int warmUps = kDefaultWarmUps;
    int paints = kDefaultPaints;
};

// Paints counting.warmUps times, then counting.paints times with the instrumentation on around
// each paint alone, and dumps each paint's counts under name.
void CountSteadyPaints(const std::string& name, Counting counting,
                       const std::function<void()>& paint) {
    for (int i = 0; i < counting.warmUps; ++i) paint();
    for (int i = 0; i < counting.paints; ++i) {
        CALLGRIND_START_INSTRUMENTATION;
        paint();
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
}

std::string RunName(const char* series, PictureSize size) {
    return std::string(series) + "/" + std::to_string(size.width) + "/" +
           std::to_string(size.height);
}

void CountPlugin(const PluginLibrary& plugin, PictureSize size, Counting counting) {
    const SettingsList settings(pvw::bench::DefaultSettings());
    const PreviewObject object(plugin);
    const HostBitmap canvas(size.width, size.height);
    CountSteadyPaints(RunName("PluginPaint", size), counting, [&] {
        if (object.Paint(settings, canvas.dc()) == 0) {
            throw PaintFailed("PVW_PaintImage returned 0 at " + std::to_string(size.width) + "x" +
                              std::to_string(size.height));
        }
    });
}

#if defined(PVW_CAIRO_PEER)
void CountCairoPeer(PictureSize size, Counting counting) {
    CountSteadyPaints(RunName("CairoPeerPaint", size), counting, [&] {
        pvw::bench::PaintCairoPeer(size.width, size.height, pvw::bench::kNumberText,
                                   pvw::bench::kNumberPixel);
    });
}
#endif

void CountBaselineMapped(PictureSize size, Counting counting) {
    const pvw::bench::MappedPixels canvas(size.width, size.height);
    const pvw::bench::MappedPixels host(size.width, size.height);
    CountSteadyPaints(RunName("BaselineMapped", size), counting, [&] {
        pvw::bench::PaintBaseline(canvas.data(), host.data(), size.width, size.height);
    });
}

void CountBaselineAfresh(PictureSize size, Counting counting) {
    const pvw::bench::MappedPixels host(size.width, size.height);
    CountSteadyPaints(RunName("BaselineAfresh", size), counting, [&] {
        pvw::bench::PaintBaselineAfresh(host.data(), size.width, size.height);
    });
}

struct Options {
    Counting counting;
    std::vector<std::string> series;
    std::vector<PictureSize> sizes;
};

const std::vector<std::string>& KnownSeries() {
    static const std::vector<std::string> names = {
        "PluginPaint",
#if defined(PVW_CAIRO_PEER)
        "CairoPeerPaint",
#endif
        "BaselineMapped",
        "BaselineAfresh",
    };
    return names;
}

bool ParseCount(std::string_view text, int low, int high, int* value) {
    if (text.empty() || text.size() > 6) return false;
    int result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    if (result < low || result > high) return false;
    *value = result;
    return true;
}

bool ParseSize(std::string_view text, PictureSize* size) {
    const std::size_t by = text.find('x');
    return by != std::string_view::npos &&
           ParseCount(text.substr(0, by), 1, kMaxSide, &size->width) &&
           ParseCount(text.substr(by + 1), 1, kMaxSide, &size->height);
}

bool ParseSeries(std::string_view text, std::vector<std::string>* series) {
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string name(text.substr(0, comma));
        bool known = false;
        for (const std::string& candidate : KnownSeries()) known = known || candidate == name;
        if (!known) return false;
        series->push_back(name);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// Returns an empty message when the arguments are good, else what is wrong with them.
std::string ParseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--warm-up" || argument == "--paints" || argument == "--series") {
            if (i + 1 == argc) return std::string(argument) + " needs a value";
            const std::string_view value = argv[++i];
            if (argument == "--warm-up" &&
                !ParseCount(value, 0, 1000, &options->counting.warmUps)) {
                return "--warm-up takes 0 to 1000 paints, not '" + std::string(value) + "'";
            }
            if (argument == "--paints" && !ParseCount(value, 1, 1000, &options->counting.paints)) {
                return "--paints takes 1 to 1000 paints, not '" + std::string(value) + "'";
            }
            if (argument == "--series" && !ParseSeries(value, &options->series)) {
                std::string known;
                for (const std::string& name : KnownSeries()) known += " " + name;
                return "--series takes names from" + known + ", not '" + std::string(value) + "'";
            }
            continue;
        }
        PictureSize size{};
        if (!ParseSize(argument, &size)) {
            return "'" + std::string(argument) + "' is not a size WxH of 1 to " +
                   std::to_string(kMaxSide) + " pixels a side";
        }
        options->sizes.push_back(size);
    }
    if (options->series.empty()) options->series = KnownSeries();
    if (options->sizes.empty()) {
        options->sizes.assign(pvw::bench::kPictureSizes.begin(), pvw::bench::kPictureSizes.end());
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::string error = ParseArguments(argc, argv, &options); !error.empty()) {
        std::fprintf(stderr, "paint_instructions: %s\n", error.c_str());
        return 2;
    }
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr,
                     "paint_instructions: counts only under callgrind: valgrind --tool=callgrind "
                     "--instr-atstart=no %s [...]\n",
                     argv[0]);
        return 2;
    }
    try {
        const PluginLibrary plugin(PVW_PREVIEW_PLUGIN_PATH);
        for (const PictureSize size : options.sizes) {
            for (const std::string& series : options.series) {
                if (series == "PluginPaint") CountPlugin(plugin, size, options.counting);
#if defined(PVW_CAIRO_PEER)
                if (series == "CairoPeerPaint") CountCairoPeer(size, options.counting);
#endif
                if (series == "BaselineMapped") CountBaselineMapped(size, options.counting);
                if (series == "BaselineAfresh") CountBaselineAfresh(size, options.counting);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "paint_instructions: %s\n", error.what());
        return 1;
    }
    return 0;
}
