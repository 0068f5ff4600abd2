// Running out of memory at every allocation of a paint in turn, under the shipped plug-in: for k =
// 1, 2, ... the k-th allocation of one whole PVW_PaintImage fails, until a paint gets through
// without reaching k. Every failure must be contained where it happens: no crash, no leaked memory
// or GDI object, a result of 0 only when the settings were not taken over (nothing painted), and
// otherwise a picture that lacks at most the part whose drawing step failed. A failure inside the
// platform library must end in that library's failure value, not cross its C boundary.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/containment/containment_support.h"
#include "tests/containment/failing_allocator.h"

namespace containment {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;
// Far above the allocations of one paint; reaching it means the sweep does not end.
constexpr std::uint64_t kMostAllocations = 200000;

const Plugin& ShippedPlugin() { return Plugin::Load(PVW_PLUGIN_PATH); }

const std::vector<std::pair<Text, Text>> kEverySetting = {
    {u"secretnumbering_number", u"1234"},
    {u"secretnumbering_color", u"blue"},
    {u"secretnumbering_density", u"littledark"},
    {u"secretnumbering_size", u"large"},
    {u"documentsize_x", u"3000"},
    {u"documentsize_y", u"5000"},
    {u"orientation", u"landscape"},
};

void Fill(SettingsList& list, const std::vector<std::pair<Text, Text>>& settings) {
    for (const auto& [key, value] : settings) list.Add(key, value);
}

Picture PaintWithoutFailure(const std::vector<std::pair<Text, Text>>& settings) {
    SettingsList list;
    Fill(list, settings);
    return PaintOnce(ShippedPlugin(), list, kWidth, kHeight);
}

bool IsRuntimeObject(const std::string& object) {
    for (const char* runtime :
         {"libstdc++", "libc.so", "libgcc", "libasan", "libubsan", "ld-linux"}) {
        if (object.find(runtime) != std::string::npos) return true;
    }
    return false;
}

// Where the failed allocation was asked for: the first library of ours on the stack (the test's
// own frames and the C++ runtime's are skipped) and, inside the platform library, the exported
// function that the caller entered it through.
struct AllocationSite {
    std::string object;
    std::string entry;
};

AllocationSite SiteOf(const failing_allocator::Injection& injection) {
    const std::string self = failing_allocator::Locate(reinterpret_cast<void*>(&SiteOf)).object;
    AllocationSite site;
    for (int i = 0; i < injection.frameCount; ++i) {
        // Return addresses point after the call; step back into it.
        const void* address = static_cast<const char*>(injection.frames[i]) - 1;
        const failing_allocator::Place place = failing_allocator::Locate(address);
        if (site.object.empty()) {
            if (place.object == self || IsRuntimeObject(place.object)) continue;
            site.object = place.object;
            site.entry = place.symbol;
            continue;
        }
        if (place.object != site.object) break;
        if (!place.symbol.empty()) site.entry = place.symbol;
    }
    return site;
}

struct SweepReport {
    std::uint64_t allocationsOfOnePaint = 0;
    std::map<std::string, int> outcomes;
    std::vector<std::string> problems;
};

// The pictures a paint with these settings may leave when one allocation fails.
struct ExpectedPictures {
    Picture complete;
    Picture unnumbered;
    // The walk over the host's list stops at a failed copy and keeps the pairs before it.
    std::vector<Picture> truncated;
};

ExpectedPictures PaintExpectedPictures() {
    ExpectedPictures pictures;
    pictures.complete = PaintWithoutFailure(kEverySetting);
    pictures.unnumbered = PaintWithoutFailure({kEverySetting.begin() + 1, kEverySetting.end()});
    for (std::size_t count = 1; count < kEverySetting.size(); ++count) {
        pictures.truncated.push_back(
            PaintWithoutFailure({kEverySetting.begin(), kEverySetting.begin() + count}));
    }
    return pictures;
}

// One step of the sweep, as plain values: everything it allocated for itself is gone when it
// returns, so the caller can compare the process's live allocations before and after.
struct Iteration {
    failing_allocator::Injection injection;
    std::uint64_t counted = 0;
    int result = -1;
    Outcome outcome = Outcome::Other;
    bool cutShort = false;
    bool nextPaintComplete = false;
    bool created = false;
};

// How one step of the sweep meets the object: reuse paints it once before the failing paint, so
// that the failures also meet the paths of an existing canvas; releaseAtOnce destroys it right
// after the failing paint, so that whatever the failure left on the canvas must go with the object.
struct SweepMode {
    bool reuse = false;
    bool releaseAtOnce = false;
};

Iteration RunOnce(std::uint64_t k, SweepMode mode, const SettingsList& list, HostBitmap& host,
                  const ExpectedPictures& expected) {
    const Plugin& plugin = ShippedPlugin();
    Iteration iteration;
    PreviewImage* object = plugin.Create();
    if (object == nullptr) return iteration;
    iteration.created = true;
    if (mode.reuse) plugin.Paint(object, list.head(), host.dc());
    host.Clear();

    failing_allocator::Arm(k);
    iteration.result = plugin.Paint(object, list.head(), host.dc());
    failing_allocator::Disarm();
    iteration.injection = failing_allocator::LastInjection();
    iteration.counted = failing_allocator::Counted();
    {
        const Picture picture = host.Read();
        iteration.outcome = Classify(picture, expected.complete, expected.unnumbered);
        for (const Picture& shorter : expected.truncated) {
            if (picture == shorter) iteration.cutShort = true;
        }
    }

    // The next paint is complete again.
    if (mode.releaseAtOnce) {
        iteration.nextPaintComplete = true;
    } else {
        host.Clear();
        iteration.nextPaintComplete =
            plugin.Paint(object, list.head(), host.dc()) == 1 && host.Read() == expected.complete;
    }
    plugin.Release(object);
    return iteration;
}

SweepReport Sweep(SweepMode mode) {
    const ExpectedPictures expected = PaintExpectedPictures();
    SettingsList list;
    Fill(list, kEverySetting);
    HostBitmap host(kWidth, kHeight);
    const GdiCounts gdiBaseline = GdiCounts::Now();
    SweepReport report;
    const auto problem = [&](std::uint64_t k, const std::string& what) {
        std::ostringstream text;
        text << "k=" << k << ": " << what;
        report.problems.push_back(text.str());
    };

    for (std::uint64_t k = 1; k <= kMostAllocations; ++k) {
        const std::int64_t liveBefore = failing_allocator::Live();
        const Iteration it = RunOnce(k, mode, list, host, expected);
        const std::int64_t leaked = failing_allocator::Live() - liveBefore;
        const GdiCounts gdi = GdiCounts::Now();
        if (!it.created) {
            problem(k, "no object");
            break;
        }

        if (!it.injection.injected) {
            // The first paint that never reached the k-th allocation: the sweep is done.
            report.allocationsOfOnePaint = it.counted;
            if (it.result != 1 || it.outcome != Outcome::Complete) {
                problem(k, "the paint without a failure is not complete");
            }
            break;
        }

        const AllocationSite site = SiteOf(it.injection);
        const std::string where =
            site.object + " (entered through " + (site.entry.empty() ? "?" : site.entry) + ")";
        const bool inPlatform = site.object.find("libpvwplatform") != std::string::npos;
        bool containedWhereRaised = true;
        std::string catcher;
        if (!it.injection.nothrow) {
            catcher = it.injection.caught ? failing_allocator::Locate(it.injection.catchSite).object
                                          : "nobody";
            containedWhereRaised = catcher == site.object;
        }
        if (!containedWhereRaised) {
            problem(k, "bad_alloc raised in " + where + " was caught in " + catcher);
        }

        std::string outcome = it.cutShort ? "list cut short" : NameOf(it.outcome);
        const bool unrecognised =
            !it.cutShort && (it.outcome == Outcome::Uniform || it.outcome == Outcome::Other);
        if (unrecognised && inPlatform && containedWhereRaised && it.result == 1) {
            // A graphics call that ran out of memory returned its failure value, and the plug-in
            // does not test those: that rectangle, that canvas or that measurement is missing.
            outcome = "failed graphics call " + site.entry;
        } else if (it.result == 0 && it.outcome != Outcome::Untouched) {
            problem(k, "returned 0 but the host's bitmap shows: " + outcome);
        } else if (it.result != 0 && it.result != 1) {
            problem(k, "returned " + std::to_string(it.result));
        } else if (unrecognised) {
            problem(k, "allocation in " + where + " left a broken picture: " + outcome);
        }
        ++report.outcomes[std::to_string(it.result) + ", " + outcome];

        if (!it.nextPaintComplete) problem(k, "the paint after the failure is not complete");
        if (!(gdi == gdiBaseline)) {
            std::ostringstream counts;
            counts << gdi << " instead of " << gdiBaseline;
            problem(k, "GDI objects left behind after a failure in " + where + ": " + counts.str());
        }
        if (leaked != 0) {
            problem(
                k, std::to_string(leaked) + " allocations left behind after a failure in " + where);
        }
        if (report.problems.size() > 40) break;
    }
    return report;
}

void Check(const SweepReport& report) {
    std::ostringstream summary;
    summary << report.allocationsOfOnePaint << " allocations in one paint; outcomes:";
    for (const auto& [outcome, count] : report.outcomes)
        summary << " [" << outcome << "] " << count;
    ::testing::Test::RecordProperty("summary", summary.str());
    std::cout << summary.str() << "\n";
    EXPECT_GT(report.allocationsOfOnePaint, 0u)
        << "the sweep never reached a paint without failure";
    for (const std::string& problem : report.problems) ADD_FAILURE() << problem;
}

class AllocationSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        // Whatever the platform builds once per process (font lists, caches) is built before the
        // memory baseline is taken.
        PaintWithoutFailure(kEverySetting);
    }
};

TEST_F(AllocationSweep, EveryAllocationOfAPaintOnAFreshObjectFailsCleanly) {
    Check(Sweep(SweepMode{.reuse = false}));
}

TEST_F(AllocationSweep, EveryAllocationOfAPaintOnAPaintedObjectFailsCleanly) {
    Check(Sweep(SweepMode{.reuse = true}));
}

TEST_F(AllocationSweep, AnObjectReleasedRightAfterAFailedPaintLeavesNothingBehind) {
    Check(Sweep(SweepMode{.reuse = true, .releaseAtOnce = true}));
}

TEST_F(AllocationSweep, ObjectThatCannotBeMadeIsNull) {
    const Plugin& plugin = ShippedPlugin();
    const std::int64_t liveBefore = failing_allocator::Live();
    failing_allocator::Arm(1);
    PreviewImage* object = plugin.Create();
    failing_allocator::Disarm();
    EXPECT_TRUE(failing_allocator::LastInjection().injected);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(failing_allocator::Live(), liveBefore);
}

}  // namespace
}  // namespace containment
