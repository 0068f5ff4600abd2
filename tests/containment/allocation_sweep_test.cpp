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

Picture PaintOnce(const std::vector<std::pair<Text, Text>>& settings) {
    const Plugin& plugin = ShippedPlugin();
    SettingsList list;
    Fill(list, settings);
    HostBitmap host(kWidth, kHeight);
    void* object = plugin.Create();
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(plugin.Paint(object, list.head(), host.dc()), 1);
    plugin.Release(object);
    return host.Read();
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

// Runs the sweep; reuse paints each object once before the failing paint, so that the failures
// also meet the paths of an existing canvas.
SweepReport Sweep(bool reuse) {
    const Plugin& plugin = ShippedPlugin();
    const Picture complete = PaintOnce(kEverySetting);
    std::vector<std::pair<Text, Text>> withoutNumber(kEverySetting.begin() + 1,
                                                     kEverySetting.end());
    const Picture unnumbered = PaintOnce(withoutNumber);
    // The walk over the host's list stops at a failed copy and keeps the pairs before it.
    std::vector<Picture> truncated;
    for (std::size_t count = 1; count < kEverySetting.size(); ++count) {
        truncated.push_back(PaintOnce({kEverySetting.begin(), kEverySetting.begin() + count}));
    }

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
        void* object = plugin.Create();
        if (object == nullptr) {
            problem(k, "no object");
            break;
        }
        if (reuse) plugin.Paint(object, list.head(), host.dc());
        host.Clear();

        failing_allocator::Arm(k);
        const int result = plugin.Paint(object, list.head(), host.dc());
        failing_allocator::Disarm();
        const failing_allocator::Injection injection = failing_allocator::LastInjection();
        const Picture picture = host.Read();

        if (!injection.injected) {
            // The first paint that never reached the k-th allocation: the sweep is done.
            report.allocationsOfOnePaint = failing_allocator::Counted();
            if (result != 1)
                problem(k, "the paint without a failure returned " + std::to_string(result));
            if (picture != complete) problem(k, "the paint without a failure is not complete");
            plugin.Release(object);
            break;
        }

        const AllocationSite site = SiteOf(injection);
        std::string outcome = NameOf(Classify(picture, complete, unnumbered));
        for (const Picture& shorter : truncated) {
            if (picture == shorter) outcome = "list cut short";
        }
        if (result == 0 && outcome != NameOf(Outcome::Untouched)) {
            problem(k, "returned 0 but the host's bitmap shows: " + outcome);
        } else if (result != 0 && result != 1) {
            problem(k, "returned " + std::to_string(result));
        } else if (outcome == NameOf(Outcome::Uniform) || outcome == NameOf(Outcome::Other)) {
            problem(k, "allocation in " + site.object + " (" + site.entry +
                           ") left a broken picture: " + outcome);
        }
        ++report.outcomes[std::to_string(result) + ", " + outcome];

        if (!injection.nothrow) {
            const std::string catcher =
                injection.caught ? failing_allocator::Locate(injection.catchSite).object : "nobody";
            if (catcher != site.object) {
                problem(k, "bad_alloc raised in " + site.object + " (entered through " +
                               (site.entry.empty() ? "?" : site.entry) + ") was caught in " +
                               catcher);
            }
        }

        // The next paint is complete again, and releasing the object gives everything back.
        host.Clear();
        if (plugin.Paint(object, list.head(), host.dc()) != 1 || host.Read() != complete) {
            problem(k, "the paint after the failure is not complete");
        }
        plugin.Release(object);
        if (!(GdiCounts::Now() == gdiBaseline)) {
            std::ostringstream counts;
            counts << GdiCounts::Now() << " instead of " << gdiBaseline;
            problem(k, "GDI objects left behind: " + counts.str());
        }
        if (failing_allocator::Live() != liveBefore) {
            problem(
                k, "memory left behind: " + std::to_string(failing_allocator::Live() - liveBefore) +
                       " allocations (site " + site.object + " " + site.entry + ")");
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
        PaintOnce(kEverySetting);
    }
};

TEST_F(AllocationSweep, EveryAllocationOfAPaintOnAFreshObjectFailsCleanly) { Check(Sweep(false)); }

TEST_F(AllocationSweep, EveryAllocationOfAPaintOnAPaintedObjectFailsCleanly) { Check(Sweep(true)); }

TEST_F(AllocationSweep, ObjectThatCannotBeMadeIsNull) {
    const Plugin& plugin = ShippedPlugin();
    const std::int64_t liveBefore = failing_allocator::Live();
    failing_allocator::Arm(1);
    void* object = plugin.Create();
    failing_allocator::Disarm();
    EXPECT_TRUE(failing_allocator::LastInjection().injected);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(failing_allocator::Live(), liveBefore);
}

}  // namespace
}  // namespace containment
