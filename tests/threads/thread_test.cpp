// The plug-in painting on several threads at once, as a host with more than one preview window
// might: objects share nothing but the read-only tables and the platform layer's handle tables, so
// each thread's pictures must be exactly those painted alone, and nothing may be left behind. Run
// under ThreadSanitizer (PVW_TSAN), which reports any unsynchronised access on the way.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/gdi_counts.h"
#include "tests/support/host_bitmap.h"
#include "tests/support/loaded_plugin.h"

namespace {

using test_support::GdiCounts;
using test_support::HostBitmap;
using test_support::HostSettings;
using test_support::LoadedPlugin;
using test_support::Text;

constexpr int kThreads = 8;
constexpr int kPaintsPerThread = 12;

// A picture per thread that differs from the others' in colour, density, size, paper and target,
// so that state leaking from one object or thread into another shows in the pixels.
struct Request {
    std::vector<std::pair<Text, Text>> settings;
    int width, height;
};

std::vector<Request> Requests() {
    const Text colours[] = {u"black", u"red", u"green", u"blue", u"cyan", u"magenta", u"yellow"};
    const Text densities[] = {u"light", u"middle", u"littledark", u"dark"};
    const Text sizes[] = {u"small", u"middle", u"large"};
    std::vector<Request> requests;
    for (int i = 0; i < kThreads; ++i) {
        Request request;
        request.settings = {{u"secretnumbering_number", u"00" + Text(1, u'1' + i) + u"345"},
                            {u"secretnumbering_color", colours[i % 7]},
                            {u"secretnumbering_density", densities[i % 4]},
                            {u"secretnumbering_size", sizes[i % 3]},
                            {u"documentsize_x", i % 2 == 0 ? u"8500" : u"21000"},
                            {u"documentsize_y", i % 2 == 0 ? u"5500" : u"29700"}};
        if (i % 3 == 0) request.settings.emplace_back(u"orientation", u"landscape");
        request.width = 160 + 24 * i;
        request.height = 120 + 10 * i;
        requests.push_back(std::move(request));
    }
    return requests;
}

// The host's bitmap after one paint of the request by object.
std::vector<COLORREF> Paint(const LoadedPlugin& plugin, void* object, const Request& request) {
    HostSettings list;
    for (const auto& [key, value] : request.settings) list.Add(key, value);
    HostBitmap host(request.width, request.height);
    std::vector<COLORREF> pixels;
    if (!host.valid() || plugin.Paint(object, list.head(), host.dc()) != 1) return pixels;
    for (int y = 0; y < request.height; ++y) {
        for (int x = 0; x < request.width; ++x) pixels.push_back(host.At(x, y));
    }
    return pixels;
}

class PaintingOnThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each picture painted alone, on the loading thread, before any other thread starts.
        for (const Request& request : requests) {
            void* object = plugin.Create();
            ASSERT_NE(object, nullptr);
            alone.push_back(Paint(plugin, object, request));
            plugin.Release(object);
            ASSERT_FALSE(alone.back().empty());
        }
        baseline = GdiCounts::Now();
    }

    const LoadedPlugin& plugin = LoadedPlugin::Load(PVW_PLUGIN_PATH);
    const std::vector<Request> requests = Requests();
    std::vector<std::vector<COLORREF>> alone;
    GdiCounts baseline{};
};

TEST_F(PaintingOnThreads, EachThreadWithItsOwnObjectPaintsWhatItWouldAlone) {
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            void* object = plugin.Create();
            for (int paint = 0; paint < kPaintsPerThread; ++paint) {
                if (Paint(plugin, object, requests[i]) != alone[i]) ++mismatches;
            }
            plugin.Release(object);
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

TEST_F(PaintingOnThreads, OneObjectHandedBetweenThreadsUnderALockPaintsEachRequest) {
    // The object is used by one thread at a time, as the host's contract asks, but by a different
    // thread almost every time, with a different request and target size each time.
    void* object = plugin.Create();
    ASSERT_NE(object, nullptr);
    std::mutex lock;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int paint = 0; paint < kPaintsPerThread; ++paint) {
                const int which = (i + paint) % kThreads;
                std::lock_guard held(lock);
                if (Paint(plugin, object, requests[which]) != alone[which]) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    plugin.Release(object);
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

}  // namespace
