// pvw-soak: a long run of paints through the loaded plug-in, to see that nothing accumulates. It
// paints with changing settings into targets of changing size, first on one object, then on many
// objects at once (one thread each), and reports the live GDI objects and device contexts, the
// resident memory and the open file descriptors after the first 1 000 paints and at the end of
// each run. The live GDI objects and the descriptors must be back where they were once the
// objects are released, and the resident memory must stay flat between the two readings.
//
//   pvw-soak [--paints N] [--objects M]      (defaults 100000 and 8)
//
// Exit status 0 when all of that holds, 1 when something accumulated, 2 on bad arguments.
#include <dirent.h>
#include <pvw_diagnostics.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gdi_counts.h"
#include "tools/host/host_bitmap.h"
#include "tools/host/plugin_library.h"
#include "tools/host/settings_list.h"

namespace {

using pvw::host::HostBitmap;
using pvw::host::PluginLibrary;
using pvw::host::PreviewObject;
using pvw::host::SettingsList;
using test_support::GdiCounts;
using Text = pvw::host::WideString;

// Resident memory grows by at most this much between the reading after 1 000 paints and the last.
constexpr long kFlatKib = 4096;

long ResidentKib() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder)) count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(folder);
        --count;  // the folder's own descriptor
    }
    return count;
}

struct Reading {
    GdiCounts gdi;
    long residentKib;
    int descriptors;
    static Reading Now() { return {GdiCounts::Now(), ResidentKib(), OpenDescriptors()}; }
};

void Report(const char* what, long paints, const Reading& reading) {
    const GdiCounts& g = reading.gdi;
    std::printf(
        "%-28s %7ld paints: pens %u brushes %u bitmaps %u regions %u fonts %u DCs %u, "
        "resident %ld KiB, descriptors %d\n",
        what, paints, g.pens, g.brushes, g.bitmaps, g.regions, g.fonts, g.deviceContexts,
        reading.residentKib, reading.descriptors);
    std::fflush(stdout);
}

// The n-th paint's settings and target: every colour, density, size and orientation word, papers
// from a business card to A0 with either decimal separator, number texts short and long, and
// targets from one pixel to 640x480.
void PaintNumber(const PreviewObject& object, long n) {
    static const Text colours[] = {u"black", u"red",     u"green", u"blue",
                                   u"cyan",  u"magenta", u"yellow"};
    static const Text densities[] = {u"light", u"middle", u"littledark", u"dark"};
    static const Text sizes[] = {u"small", u"middle", u"large"};
    static const Text papers[][2] = {{u"8500", u"5500"},     {u"21000", u"29700"},
                                     {u"29700", u"42000"},   {u"84100", u"118900"},
                                     {u"14800,5", u"21000"}, {u"", u""}};
    static const Text numbers[] = {u"0012345", u"7", u"00000000000000000000000000000001",
                                   u"No. 42-\u00e9\u00fc", u"\u756a\u53f7123"};
    static const int targets[][2] = {{300, 200}, {64, 48}, {1, 1}, {640, 480}, {150, 300}, {17, 3}};

    SettingsList list;
    list.Add(u"secretnumbering_number", numbers[n % 5]);
    list.Add(u"secretnumbering_color", colours[n % 7]);
    list.Add(u"secretnumbering_density", densities[(n / 7) % 4]);
    list.Add(u"secretnumbering_size", sizes[(n / 3) % 3]);
    list.Add(u"documentsize_x", papers[n % 6][0]);
    list.Add(u"documentsize_y", papers[n % 6][1]);
    if (n % 4 == 1) list.Add(u"orientation", u"landscape");
    const auto& size = targets[(n / 11) % 6];
    HostBitmap host(size[0], size[1],
                    n % 2 == 0 ? HostBitmap::RowOrder::TopDown : HostBitmap::RowOrder::BottomUp);
    if (object.Paint(list, host.dc()) != 1) {
        std::fprintf(stderr, "pvw-soak: paint %ld returned 0\n", n);
        std::exit(1);
    }
}

bool Holds(bool condition, const char* what) {
    if (!condition) std::printf("NOT HELD: %s\n", what);
    return condition;
}

}  // namespace

int main(int argc, char** argv) {
    long paints = 100000;
    long objects = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--paints" && i + 1 < argc) {
            paints = std::atol(argv[++i]);
        } else if (argument == "--objects" && i + 1 < argc) {
            objects = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: pvw-soak [--paints N] [--objects M]\n");
            return 2;
        }
    }
    if (paints < 1000 || objects < 1) {
        std::fprintf(stderr, "pvw-soak: at least 1000 paints and one object\n");
        return 2;
    }
    setenv("FONTCONFIG_FILE", PVW_CHECK_FONTCONFIG, 0);

    const PluginLibrary plugin(PVW_PLUGIN_PATH);
    const Reading start = Reading::Now();
    Report("loaded", 0, start);
    bool held = true;

    // One object for every paint.
    {
        auto object = std::make_unique<PreviewObject>(plugin);
        Reading early{};
        for (long n = 0; n < paints; ++n) {
            PaintNumber(*object, n);
            if (n + 1 == 1000) Report("one object", 1000, early = Reading::Now());
        }
        const Reading late = Reading::Now();
        Report("one object", paints, late);
        held &= Holds(late.gdi == early.gdi, "one object: GDI objects constant");
        held &= Holds(late.residentKib - early.residentKib <= kFlatKib, "one object: memory flat");
        object.reset();
        const Reading released = Reading::Now();
        Report("one object released", paints, released);
        held &= Holds(released.gdi == start.gdi, "one object: nothing left after release");
        held &=
            Holds(released.descriptors == start.descriptors, "one object: no descriptor left open");
    }

    // Many objects at once, one thread each, the paints shared out between them; the readings are
    // taken between two rounds, while every object holds its canvas.
    {
        std::vector<std::unique_ptr<PreviewObject>> live;
        for (long i = 0; i < objects; ++i) live.push_back(std::make_unique<PreviewObject>(plugin));
        auto round = [&](long first, long last) {
            std::vector<std::thread> threads;
            for (long i = 0; i < objects; ++i) {
                threads.emplace_back([&, i] {
                    for (long n = first + i; n < last; n += objects) PaintNumber(*live[i], n);
                });
            }
            for (std::thread& thread : threads) thread.join();
        };
        round(0, 1000);
        const Reading early = Reading::Now();
        Report("many objects", 1000, early);
        round(1000, paints);
        const Reading late = Reading::Now();
        Report("many objects", paints, late);
        held &= Holds(late.gdi == early.gdi, "many objects: GDI objects constant");
        held &=
            Holds(late.residentKib - early.residentKib <= kFlatKib, "many objects: memory flat");
        live.clear();
        const Reading released = Reading::Now();
        Report("many objects released", paints, released);
        held &= Holds(released.gdi == start.gdi, "many objects: nothing left after release");
        held &= Holds(released.descriptors == start.descriptors,
                      "many objects: no descriptor left open");
    }
    std::printf("%s\n", held ? "soak: everything held" : "soak: something accumulated");
    return held ? 0 : 1;
}
