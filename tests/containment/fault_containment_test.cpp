// Hardware faults inside a paint, through the loaded fault-injection build of the plug-in: each
// fault ends only the drawing step it happens in, the host gets what was drawn and the result the
// export promises, the next paint is complete, and no GDI object is left behind.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/containment/containment_support.h"
#include "tests/support/environment.h"

namespace containment {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;

const Plugin& FaultingPlugin() { return Plugin::Load(PVW_FAULTING_PLUGIN_PATH); }

// Every setting the preview reads, chosen so that the page is landscape and the number large enough
// to show solid ink: 30 × 50 mm turned sideways, red at full density.
void AddEverySetting(SettingsList& list, bool withNumber) {
    if (withNumber) list.Add(u"secretnumbering_number", u"1234");
    list.Add(u"secretnumbering_color", u"red");
    list.Add(u"secretnumbering_density", u"dark");
    list.Add(u"secretnumbering_size", u"large");
    list.Add(u"documentsize_x", u"3000");
    list.Add(u"documentsize_y", u"5000");
    list.Add(u"orientation", u"landscape");
}

// The drawing step to fault in, for the scope.
class FaultEnvironment : public test_support::ScopedEnvironment {
  public:
    explicit FaultEnvironment(const std::string& fault)
        : ScopedEnvironment("PVW_TEST_FAULT", fault.c_str()) {}
};

// The pictures every test compares against, painted once without faults by the same build.
struct References {
    Picture complete;
    Picture unnumbered;
};

Picture PaintWithoutFault(const SettingsList& list) {
    return PaintOnce(FaultingPlugin(), list, kWidth, kHeight);
}

const References& Pictures() {
    static const References references = [] {
        SettingsList numbered;
        AddEverySetting(numbered, true);
        SettingsList unnumbered;
        AddEverySetting(unnumbered, false);
        return References{PaintWithoutFault(numbered), PaintWithoutFault(unnumbered)};
    }();
    return references;
}

// What a paint with a fault starts from: the reference pictures, every setting with the number, a
// host bitmap, and the live GDI objects before the test makes a preview object.
struct FaultScene {
    FaultScene() { AddEverySetting(list, true); }
    const Plugin& plugin = FaultingPlugin();
    const References& pictures = Pictures();
    SettingsList list;
    HostBitmap host{kWidth, kHeight};
    const GdiCounts baseline = GdiCounts::Now();
};

TEST(FaultThroughTheLibrary, NumberedPictureHasSolidInkOfTheNumberColour) {
    // The checks below tell pictures apart by the numbering; make sure there is one to miss.
    const References& pictures = Pictures();
    ASSERT_NE(pictures.complete, pictures.unnumbered);
    EXPECT_EQ(DarkestInk(pictures.complete, pictures.unnumbered), 0xFF0000u);
    EXPECT_EQ(Classify(pictures.unnumbered, pictures.complete, pictures.unnumbered),
              Outcome::Unnumbered);
}

struct FaultCase {
    const char* step;
    int result;       // what PVW_PaintImage returns
    Outcome outcome;  // what the host's bitmap shows
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.step; }

// Where each fault ends up: the export (0: the settings were not taken over, or Paint did not
// return), Paint (nothing copied), Draw (the background at most), DrawContent (no numbering).
const FaultCase kFaultCases[] = {
    {"set-parameters", 0, Outcome::Untouched},
    {"paint", 0, Outcome::Complete},
    {"paint-size", 1, Outcome::Untouched},
    {"draw", 1, Outcome::Untouched},
    // The canvas bitmap is copied as it was made: nothing was drawn on it.
    {"canvas-size", 1, Outcome::Uniform},
    {"paper-size", 1, Outcome::BackgroundOnly},
    {"page-rect", 1, Outcome::BackgroundOnly},
    {"draw-content", 1, Outcome::Unnumbered},
    {"make-font", 1, Outcome::Unnumbered},
    {"number-color", 1, Outcome::Unnumbered},
    {"number-text", 1, Outcome::Unnumbered},
    {"grid-origin", 1, Outcome::Unnumbered},
    {"column-step", 1, Outcome::Unnumbered},
    {"row-step", 1, Outcome::Unnumbered},
    {"number-grid", 1, Outcome::Unnumbered},
    {"second-number-grid", 1, Outcome::PartlyNumbered},
};

class FaultInStep : public ::testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P(FaultInStep, EndsThatStepAndTheNextPaintIsComplete) {
    const auto& [fault, divide] = GetParam();
    const std::string variable = std::string(fault.step) + (divide ? ":divide" : "");
    FaultScene scene;
    auto& [plugin, pictures, list, host, baseline] = scene;

    PreviewImage* object = plugin.Create();
    ASSERT_NE(object, nullptr);
    // First on a fresh object, whose canvas the faulting paint may be the one to create; then on
    // one that has painted before.
    for (const char* state : {"fresh", "painted before"}) {
        SCOPED_TRACE(state);
        const GdiCounts before = GdiCounts::Now();
        int result = -1;
        {
            FaultEnvironment environment(variable);
            result = plugin.Paint(object, list.head(), host.dc());
        }
        EXPECT_EQ(result, fault.result);
        const Outcome outcome = Classify(host.Read(), pictures.complete, pictures.unnumbered);
        EXPECT_EQ(outcome, fault.outcome)
            << NameOf(outcome) << " instead of " << NameOf(fault.outcome);
        // A paint on an object with a canvas keeps that canvas and nothing else.
        if (std::strcmp(state, "painted before") == 0) {
            EXPECT_EQ(GdiCounts::Now(), before);
        }

        host.Clear();
        EXPECT_EQ(plugin.Paint(object, list.head(), host.dc()), 1);
        EXPECT_EQ(host.Read(), pictures.complete) << "the paint after the fault is not complete";
        host.Clear();
    }
    const GdiCounts painted = GdiCounts::Now();
    EXPECT_EQ(painted.deviceContexts, baseline.deviceContexts + 1) << painted;
    EXPECT_EQ(painted.bitmaps, baseline.bitmaps + 1) << painted;
    plugin.Release(object);
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

INSTANTIATE_TEST_SUITE_P(EachStep, FaultInStep,
                         ::testing::Combine(::testing::ValuesIn(kFaultCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FaultInStep::ParamType>& param) {
                             std::string name =
                                 std::string(std::get<0>(param.param).step) +
                                 (std::get<1>(param.param) ? "_DivideByZero" : "_NullWrite");
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST(FaultThroughTheLibrary, AThousandFaultsInARowAreAllContained) {
    FaultScene scene;
    auto& [plugin, pictures, list, host, baseline] = scene;
    PreviewImage* object = plugin.Create();
    ASSERT_NE(object, nullptr);

    constexpr std::size_t kCases = sizeof kFaultCases / sizeof kFaultCases[0];
    int failures = 0;
    for (int i = 0; i < 1000 && failures < 5; ++i) {
        const FaultCase& fault = kFaultCases[static_cast<std::size_t>(i) % kCases];
        const bool divide = (i / static_cast<int>(kCases)) % 2 == 1;
        host.Clear();
        int result = -1;
        {
            FaultEnvironment environment(std::string(fault.step) + (divide ? ":divide" : ""));
            result = plugin.Paint(object, list.head(), host.dc());
        }
        const Outcome outcome = Classify(host.Read(), pictures.complete, pictures.unnumbered);
        if (result != fault.result || outcome != fault.outcome) {
            ++failures;
            ADD_FAILURE() << "fault " << i << " in " << fault.step << (divide ? " (divide)" : "")
                          << ": result " << result << ", " << NameOf(outcome);
        }
    }
    host.Clear();
    EXPECT_EQ(plugin.Paint(object, list.head(), host.dc()), 1);
    EXPECT_EQ(host.Read(), pictures.complete);
    plugin.Release(object);
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

TEST(FaultThroughTheLibrary, FaultOnAThreadWithoutTheTranslatorIsContainedToo) {
    // Only the loading thread translates faults into exception objects; on any other thread the
    // catch-alls still receive them.
    FaultScene scene;
    auto& [plugin, pictures, list, host, baseline] = scene;
    int results[2] = {-1, -1};
    Outcome faulted = Outcome::Other;
    // The lambda reaches the scene by its members: a structured binding cannot be captured before
    // C++20, and clang 14 does not capture one yet.
    std::thread painter([&] {
        PreviewImage* object = scene.plugin.Create();
        {
            FaultEnvironment environment("number-color");
            results[0] = scene.plugin.Paint(object, scene.list.head(), scene.host.dc());
        }
        faulted = Classify(scene.host.Read(), scene.pictures.complete, scene.pictures.unnumbered);
        scene.host.Clear();
        results[1] = scene.plugin.Paint(object, scene.list.head(), scene.host.dc());
        scene.plugin.Release(object);
    });
    painter.join();
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(faulted, Outcome::Unnumbered) << NameOf(faulted);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(host.Read(), pictures.complete);
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

// Two pages, the second unreadable; text placed at the end of the first runs into it.
class GuardedPages {
  public:
    GuardedPages() : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* memory =
            mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("mmap");
        base_ = static_cast<char*>(memory);
        mprotect(base_ + size_, size_, PROT_NONE);
    }
    ~GuardedPages() { munmap(base_, 2 * size_); }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    // The first byte that cannot be read.
    const WCHAR* Unreadable() const { return reinterpret_cast<const WCHAR*>(base_ + size_); }
    // text without its terminating NUL, ending where the unreadable page begins.
    const WCHAR* RunningIntoUnreadable(const Text& text) const {
        WCHAR* start = reinterpret_cast<WCHAR*>(base_ + size_) - text.size();
        std::memcpy(start, text.data(), text.size() * sizeof(WCHAR));
        return start;
    }

  private:
    std::size_t size_;
    char* base_ = nullptr;
};

TEST(FaultThroughTheLibrary, UnreadableSettingEndsTheWalkAndThePairsBeforeItAreUsed) {
    const Plugin& plugin = FaultingPlugin();
    GuardedPages pages;
    struct Case {
        const char* name;
        const WCHAR* key;
        const WCHAR* value;
    };
    const Case cases[] = {
        {"key on the unreadable page", pages.Unreadable(), u"light"},
        {"key running into it", pages.RunningIntoUnreadable(u"secretnumbering_density"), u"light"},
        {"value running into it", u"secretnumbering_density",
         pages.RunningIntoUnreadable(u"light")},
        // The key is already in the map, so the pair would be dropped: its value is read all the
        // same, and the fault ends the walk there.
        {"value of a repeated key running into it", u"secretnumbering_color",
         pages.RunningIntoUnreadable(u"light")},
    };

    // What the pairs before the unreadable node paint on their own: the number in red at the
    // default (middle) density.
    const std::vector<std::pair<Text, Text>> readable = {
        {u"secretnumbering_number", u"88"},  {u"secretnumbering_color", u"red"},
        {u"secretnumbering_size", u"large"}, {u"documentsize_x", u"3000"},
        {u"documentsize_y", u"5000"},        {u"orientation", u"landscape"}};
    SettingsList before;
    for (const auto& [key, value] : readable) before.Add(key, value);
    const Picture expected = PaintWithoutFault(before);
    SettingsList unnumbered;
    for (const auto& [key, value] : readable) {
        if (key != u"secretnumbering_number") unnumbered.Add(key, value);
    }
    EXPECT_EQ(DarkestInk(expected, PaintWithoutFault(unnumbered)), PixelOf(RGB(253, 100, 100)));

    const GdiCounts baseline = GdiCounts::Now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsList list;
        for (const auto& [key, value] : readable) list.Add(key, value);
        list.AddRaw(c.key, c.value);
        // Never read: it would change the colour.
        list.Add(u"secretnumbering_density", u"light");
        HostBitmap host(kWidth, kHeight);
        PreviewImage* object = plugin.Create();
        EXPECT_EQ(plugin.Paint(object, list.head(), host.dc()), 1);
        EXPECT_EQ(host.Read(), expected);
        plugin.Release(object);
    }

    // Nothing readable before it: an empty map, so nothing is handed over or painted.
    {
        SettingsList first;
        first.AddRaw(pages.Unreadable(), u"x");
        first.Add(u"secretnumbering_number", u"88");
        HostBitmap host(kWidth, kHeight);
        PreviewImage* object = plugin.Create();
        EXPECT_EQ(plugin.Paint(object, first.head(), host.dc()), 0);
        EXPECT_EQ(Classify(host.Read(), expected, expected), Outcome::Untouched);
        plugin.Release(object);
    }
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

}  // namespace
}  // namespace containment
