// What each containment point keeps when an allocation fails part way: the settings walk, the
// handing over of the settings, the font catalog and the paint's result. The plug-in's code is
// linked into this program, whose allocator fails the k-th allocation after Arm(k); every later
// allocation succeeds again, so a step that went on after a failure would show it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "plugin/exports.h"
#include "preview/paper_size.h"
#include "preview/text/font_selection.h"
#include "tests/containment/containment_support.h"
#include "tests/containment/failing_allocator.h"
#include "tests/plugin/plugin_test_support.h"

namespace {

using containment::Classify;
using containment::Outcome;
using containment::Picture;
using plugin_test::OpenPreview;
using plugin_test::SettingsList;

// Every string is too long to be kept inside the string object, so that each node allocates for
// its key copy, its value copy and its place in the map.
const std::vector<std::pair<const char16_t*, const char16_t*>> kSettings = {
    {u"secretnumbering_number", u"0012345678"},
    {u"secretnumbering_color", u"blue_is_not_a_word"},
    {u"documentsize_x", u"21000000000"},
    {u"secretnumbering_density", u"littledark"},
};

SettingsList ListOf(std::size_t count) {
    SettingsList list;
    for (std::size_t i = 0; i < count; ++i) list.Add(kSettings[i].first, kSettings[i].second);
    return list;
}

ParameterMap MapOf(std::size_t count) {
    ParameterMap map;
    for (std::size_t i = 0; i < count; ++i) map.emplace(kSettings[i].first, kSettings[i].second);
    return map;
}

// Runs f with allocations counted (none failing) and returns their number.
template <typename F>
std::uint64_t AllocationsOf(F&& f) {
    failing_allocator::Arm(0);
    f();
    failing_allocator::Disarm();
    return failing_allocator::Counted();
}

// The allocations of walking the first j nodes, for j = 0 .. all of them.
std::vector<std::uint64_t> AllocationsUpToEachNode() {
    std::vector<std::uint64_t> upTo;
    for (std::size_t count = 0; count <= kSettings.size(); ++count) {
        SettingsList list = ListOf(count);
        const ParameterEntry* head = list.Head();
        upTo.push_back(AllocationsOf([&] {
            ParameterMap map;
            BuildParameterMap(head, map);
        }));
    }
    return upTo;
}

// How many nodes were walked completely before the k-th allocation.
std::size_t NodesBefore(const std::vector<std::uint64_t>& upTo, std::uint64_t k) {
    std::size_t nodes = 0;
    while (nodes + 1 < upTo.size() && upTo[nodes + 1] < k) ++nodes;
    return nodes;
}

TEST(SettingsWalkUnderAllocationFailure, EndsAtTheFailingNodeAndKeepsThePairsBefore) {
    const std::vector<std::uint64_t> upTo = AllocationsUpToEachNode();
    for (std::size_t node = 0; node + 1 < upTo.size(); ++node) {
        // The key copy, the value copy and the insertion each allocate: all three are swept.
        ASSERT_GE(upTo[node + 1] - upTo[node], 3u) << "node " << node;
    }
    SettingsList list = ListOf(kSettings.size());
    const ParameterEntry* head = list.Head();
    for (std::uint64_t k = 1; k <= upTo.back(); ++k) {
        ParameterMap map;
        failing_allocator::Arm(k);
        BuildParameterMap(head, map);  // noexcept: a failure that escaped would end the program
        failing_allocator::Disarm();
        ASSERT_TRUE(failing_allocator::LastInjection().injected) << "k=" << k;
        EXPECT_TRUE(failing_allocator::LastInjection().caught) << "k=" << k;
        EXPECT_EQ(map, MapOf(NodesBefore(upTo, k))) << "k=" << k;
    }
}

// Handing the settings over takes the argument's nodes as they are: nothing is copied, so no
// allocation can fail there, however many settings there are. The first allocation is armed to
// fail, so that any allocation would show; the earlier settings are gone and the object holds the
// very nodes it was given.
TEST(SetParametersUnderAllocationFailure, TakesTheArgumentOverWithoutAllocating) {
    OpenPreview preview;
    preview.SetParameters({{u"secretnumbering_number", u"earlier settings"}});
    ParameterMap argument = MapOf(kSettings.size());
    const WideString* const firstValue = &argument.begin()->second;
    bool passedOn = false;
    failing_allocator::Arm(1);
    try {
        preview.SetParameters(std::move(argument));
    } catch (const std::bad_alloc&) {
        passedOn = true;
    }
    failing_allocator::Disarm();
    EXPECT_FALSE(failing_allocator::LastInjection().injected);
    EXPECT_FALSE(passedOn);
    EXPECT_EQ(preview.parameters, MapOf(kSettings.size()));
    EXPECT_EQ(&preview.parameters.begin()->second, firstValue);
}

// ---- reading a document size
// ----------------------------------------------------------------------

// The reading copies the text first and then asks the locale for its separator, each allocating
// (the text is too long to be kept inside the string object). A failed copy reads as 0; a failed
// separator buffer leaves the point, so that a comma locale reads "2,5..." as 2.
TEST(ParseLocalizedNumberUnderAllocationFailure, AFailedCopyReadsZeroAndAFailedSeparatorThePoint) {
    plugin_test::ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
    const WideString text = u"2,50000000000";
    ASSERT_EQ(ParseLocalizedNumber(text), 3);
    const std::uint64_t allocations = AllocationsOf([&] { ParseLocalizedNumber(text); });
    ASSERT_GE(allocations, 2u);
    for (std::uint64_t k = 1; k <= allocations; ++k) {
        failing_allocator::Arm(k);
        const std::int32_t reading = ParseLocalizedNumber(text);  // noexcept
        failing_allocator::Disarm();
        ASSERT_TRUE(failing_allocator::LastInjection().injected) << "k=" << k;
        EXPECT_EQ(reading, k == 1 ? 0 : 2) << "k=" << k;
    }
}

// ---- the font catalog ---------------------------------------------------------------------------

// Calls CollectFont for every font the platform reports, noting each call and its answer.
struct CountedEnumeration {
    FontCatalog* catalog = nullptr;
    int callsAfterAFailure = 0;
    int stoppedAtCall = -1;
    int calls = 0;
    bool failed = false;
};

int CALLBACK CountingCollect(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                             LPARAM value) {
    auto* counted = reinterpret_cast<CountedEnumeration*>(value);
    if (counted->failed) ++counted->callsAfterAFailure;
    const bool injectedBefore = failing_allocator::LastInjection().injected;
    const int answer =
        CollectFont(font, metrics, fontType, reinterpret_cast<LPARAM>(counted->catalog));
    if (!injectedBefore && failing_allocator::LastInjection().injected) counted->failed = true;
    if (answer == 0 && counted->stoppedAtCall < 0) counted->stoppedAtCall = counted->calls;
    ++counted->calls;
    return answer;
}

bool SameEntries(const std::vector<FontEntry>& entries, const std::vector<FontEntry>& all,
                 std::size_t count) {
    if (entries.size() != count || count > all.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].fullName != all[i].fullName || entries[i].faceName != all[i].faceName ||
            entries[i].charset != all[i].charset)
            return false;
    }
    return true;
}

class FontCatalogUnderAllocationFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        // The platform's font list is built once per process, before anything is made to fail.
        FontCatalog warm;
        warm.Load();
        all_ = warm.entries;
        ASSERT_TRUE(warm.valid);
        ASSERT_GT(all_.size(), 1u);
    }
    std::vector<FontEntry> all_;
};

TEST_F(FontCatalogUnderAllocationFailure, TheCallbackStopsTheEnumerationAtTheFailedEntry) {
    const HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    LOGFONTW request = {};
    request.lfCharSet = DEFAULT_CHARSET;
    for (std::uint64_t k = 1;; ++k) {
        FontCatalog catalog;
        CountedEnumeration counted;
        counted.catalog = &catalog;
        failing_allocator::Arm(k);
        const int result = EnumFontFamiliesExW(screen, &request, CountingCollect,
                                               reinterpret_cast<LPARAM>(&counted), 0);
        failing_allocator::Disarm();
        if (!failing_allocator::LastInjection().injected) {
            EXPECT_TRUE(SameEntries(catalog.entries, all_, all_.size()));
            break;
        }
        // Every allocation of the enumeration is an entry being appended.
        ASSERT_TRUE(counted.failed) << "k=" << k << ": the failure was not in the callback";
        EXPECT_EQ(result, 0) << "k=" << k;
        EXPECT_EQ(counted.stoppedAtCall, counted.calls - 1) << "k=" << k;
        EXPECT_EQ(counted.callsAfterAFailure, 0) << "k=" << k;
        EXPECT_LT(catalog.entries.size(), all_.size()) << "k=" << k;
        EXPECT_TRUE(SameEntries(catalog.entries, all_, catalog.entries.size())) << "k=" << k;
    }
    ReleaseDC(nullptr, screen);
}

TEST_F(FontCatalogUnderAllocationFailure, LoadStaysNotValidAndKeepsTheEntriesGathered) {
    // The first entry whose character set is not ANSI_CHARSET: a valid catalog asked for its full
    // name with that set as the screen's answers it.
    std::size_t probe = 0;
    while (probe < all_.size() && all_[probe].charset == ANSI_CHARSET) ++probe;
    ASSERT_LT(probe, all_.size());
    bool probed = false;
    for (std::uint64_t k = 1;; ++k) {
        FontCatalog catalog;
        failing_allocator::Arm(k);
        catalog.Load();
        failing_allocator::Disarm();
        if (!failing_allocator::LastInjection().injected) {
            EXPECT_TRUE(catalog.valid);
            break;
        }
        EXPECT_FALSE(catalog.valid) << "k=" << k;
        if (catalog.screenDC == nullptr) {
            // The screen could not be had: no enumeration at all.
            EXPECT_TRUE(catalog.entries.empty()) << "k=" << k;
            continue;
        }
        EXPECT_LT(catalog.entries.size(), all_.size()) << "k=" << k;
        EXPECT_TRUE(SameEntries(catalog.entries, all_, catalog.entries.size())) << "k=" << k;
        catalog.screenCharset = all_[probe].charset;
        EXPECT_EQ(catalog.GetCharset(all_[probe].fullName), 0) << "k=" << k;
        probed = probed || catalog.entries.size() > probe;
    }
    EXPECT_TRUE(probed) << "no failure came after the probed entry was gathered";
}

TEST_F(FontCatalogUnderAllocationFailure, MakeFontCompletesWithCharacterSetZero) {
    test_support::HostBitmap canvas(40, 30);
    OpenPreview preview;
    preview.canvasDC = canvas.dc();
    const RECT page = {10, 10, 30, 1700};
    const SIZE paper = {8268, 11693};
    LOGFONTW expected = {};
    preview.MakeFont(expected, page, paper, 70);
    ASSERT_EQ(expected.lfCharSet, 0);  // no pinned font carries the face as its full name
    for (std::uint64_t k = 1;; ++k) {
        LOGFONTW font = {};
        bool completed = false;
        failing_allocator::Arm(k);
        try {
            preview.MakeFont(font, page, paper, 70);
            completed = true;
        } catch (...) {
        }
        failing_allocator::Disarm();
        if (!failing_allocator::LastInjection().injected) break;
        EXPECT_TRUE(completed) << "k=" << k;
        EXPECT_EQ(std::memcmp(&font, &expected, sizeof font), 0) << "k=" << k;
    }
    preview.canvasDC = nullptr;  // the host's, not the object's
}

// ---- the paint's result -------------------------------------------------------------------------

// Whether the failure was an exception that the plug-in's own code caught (its code is linked into
// this program; the platform's is not), not one contained inside the platform.
bool CaughtByThePlugin(const failing_allocator::Injection& injection) {
    if (injection.nothrow || !injection.caught) return false;
    const std::string self =
        failing_allocator::Locate(reinterpret_cast<void*>(&CaughtByThePlugin)).object;
    return failing_allocator::Locate(injection.catchSite).object == self;
}

// Notes how many allocations had been made when each step of the paint began.
class PhasedPreview : public OpenPreview {
  public:
    void SetParameters(ParameterMap settings) override {
        setParametersAt = failing_allocator::Counted();
        OpenPreview::SetParameters(std::move(settings));
    }
    void Paint(HDC target) override {
        paintAt = failing_allocator::Counted();
        OpenPreview::Paint(target);
    }
    void DrawContent(HDC canvas, const RECT& page, const SIZE& paper) override {
        drawContentAt = failing_allocator::Counted();
        OpenPreview::DrawContent(canvas, page, paper);
    }
    std::uint64_t setParametersAt = 0;
    std::uint64_t paintAt = 0;
    std::uint64_t drawContentAt = 0;
};

TEST(PaintUnderAllocationFailure, TheResultSaysWhetherTheSettingsWereTakenOver) {
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    SettingsList list = ListOf(kSettings.size());
    const ParameterEntry* head = list.Head();
    const std::vector<std::uint64_t> upTo = AllocationsUpToEachNode();

    containment::HostBitmap host(kWidth, kHeight);
    PhasedPreview measured;
    measured.Paint(host.dc());  // the canvas exists, as after the host's first paint
    const std::uint64_t total = AllocationsOf([&] { PVW_PaintImage(&measured, head, host.dc()); });
    const Picture complete = host.Read();
    Picture unnumbered;
    {
        SettingsList withoutNumber;
        for (std::size_t i = 1; i < kSettings.size(); ++i)
            withoutNumber.Add(kSettings[i].first, kSettings[i].second);
        PhasedPreview other;
        other.Paint(host.dc());
        host.Clear();
        ASSERT_EQ(PVW_PaintImage(&other, withoutNumber.Head(), host.dc()), 1);
        unnumbered = host.Read();
    }
    // The map the walk built is the one the object keeps: nothing allocates between the walk and
    // the paint.
    ASSERT_EQ(upTo.back(), measured.setParametersAt);
    ASSERT_EQ(measured.setParametersAt, measured.paintAt);
    ASSERT_LT(measured.drawContentAt, total);

    // Caches of the platform may make a later paint allocate less than the measured one; the
    // sweep ends with the first paint that no longer reaches the k-th allocation.
    std::uint64_t k = 1;
    for (;; ++k) {
        PhasedPreview object;
        object.Paint(host.dc());
        object.SetParameters({{u"orientation", u"earlier settings"}});
        host.Clear();
        failing_allocator::Arm(k);
        const int result = PVW_PaintImage(&object, head, host.dc());
        failing_allocator::Disarm();
        if (!failing_allocator::LastInjection().injected) break;
        const Picture picture = host.Read();
        const Outcome outcome = Classify(picture, complete, unnumbered);

        if (k <= upTo.back()) {
            // The walk kept the nodes before the failure; with none, nothing is handed over.
            const std::size_t kept = NodesBefore(upTo, k);
            EXPECT_EQ(result, kept > 0 ? 1 : 0) << "k=" << k;
            const ParameterMap expected =
                kept > 0 ? MapOf(kept) : ParameterMap{{u"orientation", u"earlier settings"}};
            EXPECT_EQ(object.parameters, expected) << "k=" << k;
        } else {
            // Inside the paint: contained by the drawing step it hit.
            EXPECT_EQ(result, 1) << "k=" << k;
            EXPECT_EQ(object.parameters, MapOf(kSettings.size())) << "k=" << k;
            // A failure that a drawing step of the plug-in caught ends that step only: the
            // canvas still reaches the host.
            if (CaughtByThePlugin(failing_allocator::LastInjection())) {
                EXPECT_NE(outcome, Outcome::Untouched) << "k=" << k;
            }
            if (k > measured.drawContentAt) {
                // The frame was finished before the numbering began.
                EXPECT_TRUE(outcome == Outcome::Complete || outcome == Outcome::PartlyNumbered ||
                            outcome == Outcome::Unnumbered)
                    << "k=" << k << ": " << containment::NameOf(outcome);
            }
        }

        // The next paint replaces the settings and paints in full.
        host.Clear();
        EXPECT_EQ(PVW_PaintImage(&object, head, host.dc()), 1) << "k=" << k;
        EXPECT_EQ(object.parameters, MapOf(kSettings.size())) << "k=" << k;
        EXPECT_TRUE(host.Read() == complete) << "k=" << k;
    }
    EXPECT_GT(k, measured.drawContentAt) << "the sweep ended before the numbering";
}

}  // namespace
