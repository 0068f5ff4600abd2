// The plug-in as a host sees it: loaded by path, three exports, a settings list of its own nodes
// and a device context with a bitmap selected. Pixels are read from the host's bitmap.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "tests/support/environment.h"
#include "tests/support/gdi_counts.h"
#include "tests/support/host_bitmap.h"
#include "tests/support/loaded_plugin.h"

namespace {

using test_support::GdiCounts;
using test_support::HostBitmap;
using test_support::LoadedPlugin;
using test_support::ScopedEnvironment;
using Settings = test_support::HostSettings;

constexpr COLORREF kBackground = 0xFEFEFE;
constexpr COLORREF kShadow = 0x7F7F7F;
constexpr COLORREF kPageFill = 0xFAFAFA;
constexpr COLORREF kOutline = 0x010101;

class PluginLibrary : public ::testing::Test {
  protected:
    // Loaded once for the whole program, as a host keeps the driver UI's plug-in loaded; a missing
    // library or export fails the test with the reason.
    const LoadedPlugin& plugin = LoadedPlugin::Load(PVW_PLUGIN_PATH);

    // Paints one fresh object once into a new bitmap.
    void PaintOnce(HostBitmap& host, const Settings& settings) {
        ASSERT_TRUE(host.valid());
        PreviewImage* object = plugin.Create();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(plugin.Paint(object, settings.head(), host.dc()), 1);
        plugin.Release(object);
    }
};

TEST_F(PluginLibrary, NullArgumentsAreRefused) {
    HostBitmap host(30, 20);
    const Settings settings = {{u"secretnumbering_number", u"1"}};
    PreviewImage* object = plugin.Create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(plugin.Paint(nullptr, settings.head(), host.dc()), 0);
    EXPECT_EQ(plugin.Paint(object, nullptr, host.dc()), 0);
    EXPECT_EQ(plugin.Paint(object, settings.head(), nullptr), 0);
    EXPECT_EQ(host.At(0, 0), 0x000000u);  // the new bitmap's black, untouched
    plugin.Release(object);
    plugin.Release(nullptr);
}

TEST_F(PluginLibrary, DefaultPreviewHasBackgroundShadowAndPage) {
    HostBitmap host(300, 200);
    PaintOnce(host, {{u"printsize", u"on"}});

    // Page (89, 10, 210, 180): the outline on its edge pixels, the fill inside.
    for (const auto& [x, y] : {std::pair{89, 10},
                               {209, 10},
                               {89, 179},
                               {209, 179},
                               {150, 10},
                               {89, 100},
                               {209, 100},
                               {150, 179}}) {
        EXPECT_EQ(host.At(x, y), kOutline) << "outline at (" << x << ", " << y << ")";
    }
    for (int y = 11; y < 179; ++y) {
        for (int x = 90; x < 209; ++x) ASSERT_EQ(host.At(x, y), kPageFill) << x << ", " << y;
    }
    // The shadow shows as a 2-pixel band right of and below the page.
    for (int y = 12; y < 182; ++y) {
        EXPECT_EQ(host.At(210, y), kShadow) << "y " << y;
        EXPECT_EQ(host.At(211, y), kShadow) << "y " << y;
    }
    for (int x = 91; x < 212; ++x) {
        EXPECT_EQ(host.At(x, 180), kShadow) << "x " << x;
        EXPECT_EQ(host.At(x, 181), kShadow) << "x " << x;
    }
    for (const auto& [x, y] : {std::pair{0, 0},
                               {299, 199},
                               {88, 100},
                               {210, 11},
                               {90, 180},
                               {212, 100},
                               {150, 182},
                               {150, 9}}) {
        EXPECT_EQ(host.At(x, y), kBackground) << "background at (" << x << ", " << y << ")";
    }
}

TEST_F(PluginLibrary, LightRedNumbersStayInsideThePageOutline) {
    const int width = 1200;
    const int height = 900;
    HostBitmap plain(width, height);
    PaintOnce(plain, {{u"secretnumbering_color", u"red"}, {u"secretnumbering_density", u"light"}});
    HostBitmap numbered(width, height);
    PaintOnce(numbered, {{u"secretnumbering_number", u"0012345"},
                         {u"secretnumbering_color", u"red"},
                         {u"secretnumbering_density", u"light"},
                         {u"secretnumbering_size", u"large"}});

    // The default sheet at 1200 x 900: page (292, 10, 907, 880); its inside is the clip.
    const RECT inside = {293, 11, 906, 879};
    ASSERT_EQ(plain.At(292, 10), kOutline);
    ASSERT_EQ(plain.At(906, 879), kOutline);
    int inked = 0;
    int darkest = 250;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF pixel = numbered.At(x, y);
            const bool within =
                x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            if (!within) {
                ASSERT_EQ(pixel, plain.At(x, y)) << "touched outside at (" << x << ", " << y << ")";
                continue;
            }
            if (pixel == kPageFill) continue;
            ++inked;
            // Every inked pixel lies between the page fill and the ink RGB(252, 150, 150).
            const int r = GetRValue(pixel);
            const int g = GetGValue(pixel);
            const int b = GetBValue(pixel);
            ASSERT_TRUE(r >= 250 && r <= 252 && g >= 150 && g <= 250 && g == b)
                << "pixel " << std::hex << pixel << " at (" << std::dec << x << ", " << y << ")";
            darkest = std::min(darkest, g);
        }
    }
    // The pattern covers the page: thousands of copies' worth of ink. The glyphs are a few pixels
    // high and smoothed in grey, so the ink shows mostly blended; grey-scale smoothing's gamma
    // lightens partly covered pixels of dark ink, and the strongest come about half way to it.
    EXPECT_GT(inked, 10000);
    EXPECT_LT(darkest, 215) << "no pixel near the ink colour";
}

TEST_F(PluginLibrary, AnEmptyNumberDrawsNothingInsideThePage) {
    HostBitmap host(300, 200);
    PaintOnce(host, {{u"secretnumbering_number", u""}, {u"secretnumbering_color", u"blue"}});
    for (int y = 11; y < 179; ++y) {
        for (int x = 90; x < 209; ++x) ASSERT_EQ(host.At(x, y), kPageFill) << x << ", " << y;
    }
}

TEST_F(PluginLibrary, CommaLocaleDocumentSizesTurnThePage) {
    ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
    HostBitmap host(300, 200);
    // 297 x 210 mm with decimal commas: a sheet wider than tall fills the width.
    PaintOnce(host, {{u"documentsize_x", u"29700,0"}, {u"documentsize_y", u"21000,4"}});
    EXPECT_EQ(host.At(10, 4), kOutline);
    EXPECT_EQ(host.At(279, 194), kOutline);
    EXPECT_EQ(host.At(9, 100), kBackground);
}

TEST_F(PluginLibrary, GraphicsObjectsComeBackAfterRelease) {
    HostBitmap first(300, 200);
    HostBitmap second(200, 150);
    ASSERT_TRUE(first.valid() && second.valid());
    const GdiCounts baseline = GdiCounts::Now();

    PreviewImage* idle = plugin.Create();
    ASSERT_NE(idle, nullptr);
    plugin.Release(idle);  // never painted: nothing made, nothing deleted
    EXPECT_EQ(GdiCounts::Now(), baseline);

    PreviewImage* object = plugin.Create();
    const Settings settings = {{u"secretnumbering_number", u"0012345"}};
    for (HDC target : {first.dc(), second.dc(), first.dc()}) {
        EXPECT_EQ(plugin.Paint(object, settings.head(), target), 1);
        GdiCounts between = GdiCounts::Now();
        // Exactly one canvas bitmap and its memory DC stay alive between paints.
        EXPECT_EQ(between.bitmaps, baseline.bitmaps + 1);
        EXPECT_EQ(between.deviceContexts, baseline.deviceContexts + 1);
        between.bitmaps = baseline.bitmaps;
        between.deviceContexts = baseline.deviceContexts;
        EXPECT_EQ(between, baseline);
    }
    plugin.Release(object);
    EXPECT_EQ(GdiCounts::Now(), baseline);
}

}  // namespace
