// The plug-in painting on several threads at once, as a host with more than one preview window
// might: objects share nothing but the read-only tables and the platform layer's handle tables, so
// each thread's pictures must be exactly those painted alone, and nothing may be left behind. Run
// under ThreadSanitizer (PVW_TSAN), which reports any unsynchronised access on the way.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

constexpr int kThreads = 8;
constexpr int kPaintsPerThread = 12;

// A picture per thread that differs from the others' in colour, density, size, paper and target,
// so that state leaking from one object or thread into another shows in the pixels.
struct Request {
    std::vector<pvw::host::Setting> settings;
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

// The host's bitmap after one paint of the request by object; empty when the paint returned 0.
std::vector<COLORREF> Paint(const PreviewObject& object, const Request& request) {
    const SettingsList list(request.settings);
    HostBitmap host(request.width, request.height);
    std::vector<COLORREF> pixels;
    if (object.Paint(list, host.dc()) != 1) return pixels;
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
            alone.push_back(Paint(PreviewObject(plugin), request));
            ASSERT_FALSE(alone.back().empty());
        }
        baseline = GdiCounts::Now();
    }

    // Loaded on the test's main thread, the one the plug-in prepares for its faults, and kept
    // loaded for the whole program as a host keeps it.
    static const PluginLibrary& Loaded() {
        static const auto* const library = new PluginLibrary(PVW_PLUGIN_PATH);
        return *library;
    }

    const PluginLibrary& plugin = Loaded();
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
            const PreviewObject object(plugin);
            for (int paint = 0; paint < kPaintsPerThread; ++paint) {
                if (Paint(object, requests[i]) != alone[i]) ++mismatches;
            }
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
    auto object = std::make_unique<PreviewObject>(plugin);
    std::mutex lock;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int paint = 0; paint < kPaintsPerThread; ++paint) {
                const int which = (i + paint) % kThreads;
                std::lock_guard held(lock);
                if (Paint(*object, requests[which]) != alone[which]) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    object.reset();
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

// Canvases made, drawn into and deleted on several threads at once, all at one size of over a
// megabyte, then on half the threads at a second size, which displaces the first from the blocks
// kept for reuse: every new canvas reads as zero through the memory it hands out, and its memory
// then holds exactly what its own thread drew, however the blocks went from thread to thread.
// Each thread makes its next canvas before deleting its last, as the plug-in does.
TEST(BitmapsOnThreads, CanvasesMadeOnEveryThreadStartZeroAndHoldWhatTheirThreadDrew) {
    constexpr int kRounds = 16;
    const GdiCounts before = GdiCounts::Now();
    for (bool twoSizes : {false, true}) {
        SCOPED_TRACE(twoSizes ? "two sizes" : "one size");
        std::atomic<int> notZero{0};
        std::atomic<int> notDrawn{0};
        std::atomic<int> failedCalls{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                const int width = twoSizes && i % 2 == 1 ? 640 : 700;
                const int height = 401;
                const size_t words = static_cast<size_t>(width) * height;
                const BITMAPINFO info = pvw::host::DibInfo(width, -height);
                HDC dc = CreateCompatibleDC(nullptr);
                HGDIOBJ stock = GetCurrentObject(dc, OBJ_BITMAP);
                HBITMAP last = nullptr;
                while (!go.load()) std::this_thread::yield();
                for (int round = 0; round < kRounds; ++round) {
                    void* memory = nullptr;
                    HBITMAP bitmap =
                        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
                    if (bitmap == nullptr || memory == nullptr) {
                        ++failedCalls;
                        break;
                    }
                    SelectObject(dc, bitmap);
                    if (last != nullptr && !DeleteObject(last)) ++failedCalls;
                    last = bitmap;
                    const auto* pixels = static_cast<const uint32_t*>(memory);
                    if (std::any_of(pixels, pixels + words, [](uint32_t w) { return w != 0; })) {
                        ++notZero;
                    }
                    // A colour of this thread and round alone.
                    const COLORREF colour = RGB(1 + i, 1 + round, 0x5A);
                    HBRUSH brush = CreateSolidBrush(colour);
                    HGDIOBJ selected = SelectObject(dc, brush);
                    if (!PatBlt(dc, 0, 0, width, height, PATCOPY)) ++failedCalls;
                    SelectObject(dc, selected);
                    DeleteObject(brush);
                    const uint32_t drawn = pvw::host::PixelOf(colour);
                    if (std::any_of(pixels, pixels + words,
                                    [drawn](uint32_t w) { return w != drawn; })) {
                        ++notDrawn;
                    }
                }
                SelectObject(dc, stock);
                if (last != nullptr) DeleteObject(last);
                DeleteDC(dc);
            });
        }
        go = true;
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(failedCalls.load(), 0);
        EXPECT_EQ(notZero.load(), 0) << "canvases that did not start zero";
        EXPECT_EQ(notDrawn.load(), 0) << "canvases that did not hold what was drawn";
    }
    EXPECT_EQ(GdiCounts::Now(), before);
}

}  // namespace
