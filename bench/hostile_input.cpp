// Measures what one hostile input costs the host: `hostile_input CASE` loads the plug-in by path,
// builds the case's settings list and target bitmap, paints twice with one preview object (the
// first paint pays for the font catalog, the second is a repaint) and prints the paint's result,
// both paint times and how much of the target changed. Run it under `/usr/bin/time -v` for the
// peak resident memory of the whole process, the settings list included; `hostile_input --list`
// names the cases. docs/hostile-input.md holds the figures.
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tools/host/plugin_library.h"
#include "tools/host/settings_list.h"

namespace {

using pvw::host::PluginLibrary;
using pvw::host::PreviewObject;
using pvw::host::SettingsList;
using pvw::host::WideString;

// Two pages, the second unreadable: a string copied to the end of the first has no terminator
// before the fault, as a host's buffer that was freed or overrun would.
class GuardedPages {
  public:
    // The two pages come from one mapping, so the second begins exactly where the first ends.
    // size_ is declared before base_ and so is set before mmap uses it.
    GuardedPages() : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* memory =
            mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<char*>(memory);
        if (mprotect(base_ + size_, size_, PROT_NONE) != 0) throw std::runtime_error("mprotect");
    }
    ~GuardedPages() { munmap(base_, 2 * size_); }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // The first byte of the protected page: a read through this pointer faults at once, before a
    // single character is seen.
    const WCHAR* Unreadable() const { return reinterpret_cast<const WCHAR*>(base_ + size_); }
    // Places the text so that its last character ends on the page boundary. With 4096-byte pages
    // the 5 characters of "light" take 10 bytes and start at offset 4086; reading a sixth faults.
    // The text must fit in one page, a later call overwrites the end of an earlier one's string,
    // and the pointer holds only while this object lives.
    const WCHAR* RunningIntoUnreadable(std::u16string_view text) const {
        WCHAR* start = reinterpret_cast<WCHAR*>(base_ + size_) - text.size();
        std::memcpy(start, text.data(), text.size() * sizeof(WCHAR));
        return start;
    }

  private:
    std::size_t size_;
    char* base_ = nullptr;
};

// A DIB section of any depth the plug-in may be handed, selected into a memory DC. The pixels
// start at zero; a paint's reach shows as the bytes it changed.
class Target {
  public:
    Target(int width, int height, int bits) : bitsPerPixel_(bits) {
        info_ = std::make_unique<Info>();
        BITMAPINFOHEADER& header = info_->header;
        header.biSize = sizeof header;
        header.biWidth = width;
        // A negative height makes the DIB top-down, its first row in memory being the top one.
        header.biHeight = -height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bits);
        header.biCompression = BI_RGB;
        if (bits <= 8) {
            // An even grey ramp from black to white: 1 bit gives levels 0 and 255, 4 bits give 16
            // levels in steps of 17. Index 0 is black, so the zeroed pixels start as black at
            // these depths too.
            const int colours = 1 << bits;
            header.biClrUsed = static_cast<DWORD>(colours);
            for (int i = 0; i < colours; ++i) {
                const auto level = static_cast<BYTE>(i * 255 / (colours - 1));
                info_->colours[i] = RGBQUAD{level, level, level, 0};
            }
        }
        dc_ = CreateCompatibleDC(nullptr);
        // The section owns the pixel memory; bits_ points into it and is valid only until bitmap_
        // is deleted.
        bitmap_ = CreateDIBSection(dc_, reinterpret_cast<const BITMAPINFO*>(info_.get()),
                                   DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (dc_ == nullptr || bitmap_ == nullptr) throw std::runtime_error("no target bitmap");
        // The DC's original bitmap is kept because the destructor has to select it back before it
        // can delete ours.
        previous_ = SelectObject(dc_, bitmap_);
        // DIB rows are padded to whole 4-byte units: 300 pixels at 1 bit need 38 bytes but occupy
        // 40, so 200 rows make 8000. The row size and the height are widened before they are
        // multiplied; 16384x16384 at 32 bits comes to 1 GiB.
        bytes_ = static_cast<std::size_t>((width * bits + 31) / 32 * 4) *
                 static_cast<std::size_t>(height);
    }
    ~Target() {
        // A bitmap cannot be deleted properly while it is selected into a DC, hence the order:
        // deselect, delete the bitmap, delete the DC.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    HDC dc() const { return dc_; }
    // Of a 32-bit target: one colour is the background alone, a few the page and its shadow
    // without the number, many the number's glyphs blended in too. Zero for other depths.
    std::size_t DistinctColours() const {
        if (bitsPerPixel_ != 32) return 0;
        // GDI may batch drawing calls, so they are flushed before the pixels are read directly
        // from memory.
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits_);
        std::unordered_set<std::uint32_t> colours;
        // The mask drops the unused high byte, so pixels that differ only there count as one
        // colour.
        for (std::size_t i = 0; i < bytes_ / 4; ++i) colours.insert(pixels[i] & 0xFFFFFFu);
        return colours.size();
    }
    // Counts the non-zero bytes, which works because the section starts zeroed. A byte painted
    // with zero counts as unchanged, and row padding is part of the total, so even a fully painted
    // target may show less than 100%.
    double ChangedPercent() const {
        GdiFlush();
        const auto* bytes = static_cast<const unsigned char*>(bits_);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < bytes_; ++i) changed += bytes[i] != 0;
        return 100.0 * static_cast<double>(changed) / static_cast<double>(bytes_);
    }

  private:
    // The constructor passes this struct's address as a BITMAPINFO, so the header must come first
    // with the colours directly behind it. BITMAPINFO itself declares room for one colour; 8-bit
    // targets need all 256.
    struct Info {
        BITMAPINFOHEADER header{};
        RGBQUAD colours[256]{};
    };
    int bitsPerPixel_;
    std::unique_ptr<Info> info_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    std::size_t bytes_ = 0;
};

WideString Repeated(std::u16string_view unit, std::size_t count) {
    WideString text;
    // The final length is reserved up front, so long strings are not regrown and copied while they
    // are built. A unit may be more than one UTF-16 code unit: 4000 emoji make 8000.
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) text.append(unit);
    return text;
}

// Widens byte by byte without decoding, so it is right for ASCII only.
WideString Wide(const std::string& ascii) { return WideString(ascii.begin(), ascii.end()); }

struct Case {
    const char* name;
    int width;
    int height;
    int bits;
    // Fills the list when the case is run, not when the table is built. The pages are passed in
    // because some cases store pointers into them, so they must outlive the list.
    std::function<void(SettingsList&, const GuardedPages&)> settings;
};

void Number(SettingsList& list) { list.Add(u"secretnumbering_number", u"0012345"); }

// A business card in blue: small enough a page that the number is legible at a dialog's size.
void Card(SettingsList& list) {
    Number(list);
    list.Add(u"secretnumbering_color", u"blue");
    list.Add(u"documentsize_x", u"8500");
    list.Add(u"documentsize_y", u"5500");
}

auto PaperOf(const char16_t* x, const char16_t* y) {
    // The closure captures the two pointers, not their text, so the arguments must live as long as
    // the case table; string literals do.
    return [x, y](SettingsList& list, const GuardedPages&) {
        Number(list);
        list.Add(u"documentsize_x", x);
        list.Add(u"documentsize_y", y);
    };
}

auto NumberOf(WideString (*make)()) {
    // Takes a function instead of a finished string so that the text is made only when its case
    // runs. Otherwise building the table, even for --list, would also build the number of 16
    // million characters.
    return [make](SettingsList& list, const GuardedPages&) {
        list.Add(u"secretnumbering_number", make());
    };
}

auto CardAt() {
    // Ordinary settings, for cases whose only unusual part is the target's size or depth.
    return [](SettingsList& list, const GuardedPages&) { Card(list); };
}

const std::vector<Case>& Cases() {
    constexpr std::size_t kMillion = 1000000;
    // Built on the first call and kept until the process ends, so the returned reference and the
    // Case references taken from it stay valid.
    static const std::vector<Case> cases = {
        {"baseline", 300, 200, 32, [](SettingsList& l, const GuardedPages&) { Card(l); }},
        {"distinct-keys-1e6", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             Card(l);
             for (std::size_t i = 0; i < kMillion; ++i)
                 l.Add(Wide("key" + std::to_string(i)), u"v");
         }},
        {"distinct-keys-1e6-shuffled", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             Card(l);
             // A permutation of the same million indices as in the case before, so the two differ
             // in insertion order alone. The fixed seed repeats that order on each run.
             std::vector<std::size_t> order(kMillion);
             for (std::size_t i = 0; i < kMillion; ++i) order[i] = i;
             // The same keys in an order that gives the map's insertions no locality.
             std::shuffle(order.begin(), order.end(), std::mt19937_64(12345));
             for (const std::size_t i : order) l.Add(Wide("key" + std::to_string(i)), u"v");
         }},
        {"repeated-key-1e6", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             Card(l);
             // Card has already added this key once, so the list holds it 1,000,001 times.
             for (std::size_t i = 0; i < kMillion; ++i) l.Add(u"secretnumbering_number", u"9");
         }},
        {"key-of-1e6-chars", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             Card(l);
             l.Add(Repeated(u"k", kMillion), u"v");
         }},
        {"colour-word-of-1e6-chars", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             // The long word goes in ahead of Card's own "blue", so the list holds the colour key
             // twice.
             l.Add(u"secretnumbering_color", Repeated(u"r", kMillion));
             Card(l);
         }},
        {"target-16384x16384", 16384, 16384, 32, CardAt()},
        {"target-1x1", 1, 1, 32, CardAt()},
        {"paper-1e300", 300, 200, 32, PaperOf(u"1e300", u"1e300")},
        {"paper-1e300-by-1", 300, 200, 32, PaperOf(u"1e300", u"1")},
        {"paper-huge-integer", 300, 200, 32,
         PaperOf(u"99999999999999999999999", u"99999999999999999999999")},
        {"paper-negative", 300, 200, 32, PaperOf(u"-8500", u"-5500")},
        {"paper-zero", 300, 200, 32, PaperOf(u"0", u"0")},
        {"paper-nan", 300, 200, 32, PaperOf(u"nan", u"nan")},
        {"paper-inf", 300, 200, 32, PaperOf(u"inf", u"-inf")},
        {"paper-hex", 300, 200, 32, PaperOf(u"0x2134", u"0x157c")},
        {"paper-denormal", 300, 200, 32, PaperOf(u"4.9e-324", u"4.9e-324")},
        {"paper-digits-1e6", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             Number(l);
             // A million nines lie far beyond the largest double, about 1.8e308, while the other
             // side stays an ordinary 5500.
             l.Add(u"documentsize_x", Repeated(u"9", kMillion));
             l.Add(u"documentsize_y", u"5500");
         }},
        {"null-key", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             l.AddUnowned(nullptr, u"red");
             Card(l);
         }},
        {"null-value", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             l.AddUnowned(u"secretnumbering_color", nullptr);
             Card(l);
         }},
        {"null-key-and-value", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             l.AddUnowned(nullptr, nullptr);
             Card(l);
         }},
        {"only-null-nodes", 300, 200, 32,
         [](SettingsList& l, const GuardedPages&) {
             // No entry here is complete: each lacks its key, its value or both, and no Card
             // supplies usable settings.
             l.AddUnowned(nullptr, u"x");
             l.AddUnowned(u"secretnumbering_number", nullptr);
             l.AddUnowned(nullptr, nullptr);
         }},
        {"unreadable-key", 300, 200, 32,
         [](SettingsList& l, const GuardedPages& pages) {
             Card(l);
             // The bad key sits between valid entries: Card's blue comes before it and a second
             // colour, red, after it.
             l.AddUnowned(pages.Unreadable(), u"v");
             l.Add(u"secretnumbering_color", u"red");
         }},
        {"key-running-into-unreadable", 300, 200, 32,
         [](SettingsList& l, const GuardedPages& pages) {
             Card(l);
             // All 21 characters of a real key are readable; the fault comes only when the next
             // one, where a terminator would stand, is read.
             l.AddUnowned(pages.RunningIntoUnreadable(u"secretnumbering_color"), u"red");
         }},
        {"value-running-into-unreadable", 300, 200, 32,
         [](SettingsList& l, const GuardedPages& pages) {
             Card(l);
             l.AddUnowned(u"secretnumbering_density", pages.RunningIntoUnreadable(u"light"));
         }},
        {"unreadable-first-node", 300, 200, 32,
         [](SettingsList& l, const GuardedPages& pages) {
             // The bad node heads the list, with the whole card behind it.
             l.AddUnowned(pages.Unreadable(), u"v");
             Card(l);
         }},
        {"cjk-40000-at-100x300", 100, 300, 32, NumberOf([] { return Repeated(u"\u4E00", 40000); })},
        {"emoji-4000", 300, 200, 32, NumberOf([] { return Repeated(u"\U0001F600", 4000); })},
        {"emoji-4000-at-100x300", 100, 300, 32,
         NumberOf([] { return Repeated(u"\U0001F600", 4000); })},
        {"cjk-1000-at-300x300", 300, 300, 32, NumberOf([] { return Repeated(u"\u4E00", 1000); })},
        {"digits-40000-at-100x300", 100, 300, 32, NumberOf([] { return Repeated(u"7", 40000); })},
        {"digits-1e6", 300, 200, 32, NumberOf([] { return Repeated(u"7", kMillion); })},
        {"digits-4e6", 300, 200, 32, NumberOf([] { return Repeated(u"7", 4 * kMillion); })},
        // Past the length up to which the platform lays a glyph run out once.
        {"digits-4.3e6", 300, 200, 32, NumberOf([] { return Repeated(u"7", 4300000); })},
        {"digits-16e6", 300, 200, 32, NumberOf([] { return Repeated(u"7", 16 * kMillion); })},
        {"lone-surrogates-4000", 300, 200, 32, NumberOf([] { return Repeated(u"\xD800", 4000); })},
        {"lone-surrogates-4000-at-100x300", 100, 300, 32,
         NumberOf([] { return Repeated(u"\xD800", 4000); })},
        {"target-1-bit", 300, 200, 1, CardAt()},
        {"target-4-bit", 300, 200, 4, CardAt()},
        {"target-8-bit", 300, 200, 8, CardAt()},
        {"target-16-bit", 300, 200, 16, CardAt()},
        {"target-24-bit", 300, 200, 24, CardAt()},
    };
    return cases;
}

// Fractional milliseconds on the steady clock, which adjustments of the system time do not move.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

int Run(const Case& c) {
    // Locals are destroyed in reverse order, so the pages outlast the list that may point into
    // them, and the library outlasts the object created from it. List and target are built before
    // the clock starts and do not count in the paint times.
    GuardedPages pages;
    SettingsList list;
    c.settings(list, pages);
    Target target(c.width, c.height, c.bits);
    const PluginLibrary library(PVW_PREVIEW_PLUGIN_PATH);
    PreviewObject object(library);

    auto start = std::chrono::steady_clock::now();
    const int first = object.Paint(list, target.dc());
    const double firstMs = MillisecondsSince(start);
    // Both readings are taken between the timed spans, so they describe the first paint alone and
    // add to neither time. The repaint then draws over the finished picture, not over zeroed
    // pixels.
    const double changed = target.ChangedPercent();
    const std::size_t colours = target.DistinctColours();
    start = std::chrono::steady_clock::now();
    const int second = object.Paint(list, target.dc());
    const double secondMs = MillisecondsSince(start);
    std::printf(
        "%s: result %d then %d, first paint %.3f ms, repaint %.3f ms, %.1f%% of the "
        "target's bytes changed, %zu colours\n",
        c.name, first, second, firstMs, secondMs, changed, colours);
    // The exit status is 0 whatever the two paints returned; their results are only printed.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without exactly one argument this is empty, matches no case and falls through to the usage
    // message.
    const std::string_view wanted = argc == 2 ? argv[1] : "";
    for (const Case& c : Cases()) {
        if (wanted == "--list") {
            std::printf("%s\n", c.name);
        } else if (wanted == c.name) {
            // The first match ends the loop, so a second case of the same name could never be run.
            return Run(c);
        }
    }
    if (wanted == "--list") return 0;
    std::fprintf(stderr, "usage: hostile_input CASE | --list\n");
    // Reached for an unknown name as well as for a wrong number of arguments.
    return 2;
}
