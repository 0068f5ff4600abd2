// The plug-in as a host sees it: loaded by path, three exports, a settings list of its own nodes
// and a device context with a bitmap selected. Pixels are read from the host's bitmap.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pvw_diagnostics.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The host's own view of the list node: three pointers.
struct HostEntry {
    const char16_t* key;
    const char16_t* value;
    HostEntry* next;
};

using CreateObject = void* (*)();
using PaintImage = int (*)(void*, const HostEntry*, HDC);
using ReleaseObject = void (*)(void*);

struct Plugin {
    void* library = nullptr;
    CreateObject create = nullptr;
    PaintImage paint = nullptr;
    ReleaseObject release = nullptr;
};

// Loaded once for the whole program, as a host keeps the driver UI's plug-in loaded.
const Plugin& Loaded() {
    static const Plugin plugin = [] {
        Plugin loaded;
        loaded.library = dlopen(PVW_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (loaded.library == nullptr) return loaded;
        loaded.create = reinterpret_cast<CreateObject>(dlsym(loaded.library, "PVW_CreateObject"));
        loaded.paint = reinterpret_cast<PaintImage>(dlsym(loaded.library, "PVW_PaintImage"));
        loaded.release =
            reinterpret_cast<ReleaseObject>(dlsym(loaded.library, "PVW_ReleaseObject"));
        return loaded;
    }();
    return plugin;
}

class Settings {
  public:
    Settings(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs) {
        for (const auto& [key, value] : pairs) strings_.emplace_back(key, value);
        nodes_.resize(strings_.size());
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i] = {strings_[i].first.c_str(), strings_[i].second.c_str(),
                         i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr};
        }
    }
    const HostEntry* Head() const { return nodes_.empty() ? nullptr : nodes_.data(); }

  private:
    std::vector<std::pair<std::u16string, std::u16string>> strings_;
    std::vector<HostEntry> nodes_;
};

class HostBitmap {
  public:
    HostBitmap(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<const std::uint32_t*>(bits);
        displaced_ = SelectObject(dc_, bitmap_);
    }
    ~HostBitmap() {
        SelectObject(dc_, displaced_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;

    HDC dc() const { return dc_; }
    bool valid() const { return dc_ != nullptr && bits_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    COLORREF At(int x, int y) const {
        const std::uint32_t pixel = bits_[static_cast<std::size_t>(y) * width_ + x];
        return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
    }

  private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    const std::uint32_t* bits_ = nullptr;
    HGDIOBJ displaced_ = nullptr;
};

struct LiveObjects {
    UINT bitmaps, pens, brushes, fonts, regions, dcs;
    static LiveObjects Now() {
        return {PvwLiveGdiObjectCount(OBJ_BITMAP), PvwLiveGdiObjectCount(OBJ_PEN),
                PvwLiveGdiObjectCount(OBJ_BRUSH),  PvwLiveGdiObjectCount(OBJ_FONT),
                PvwLiveGdiObjectCount(OBJ_REGION), PvwLiveDeviceContextCount()};
    }
    bool operator==(const LiveObjects&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LiveObjects& c) {
    return out << "{bitmaps " << c.bitmaps << ", pens " << c.pens << ", brushes " << c.brushes
               << ", fonts " << c.fonts << ", regions " << c.regions << ", dcs " << c.dcs << "}";
}

class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) old_ = old;
        setenv(name, value, 1);
    }
    ~EnvironmentOverride() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

constexpr COLORREF kBackground = 0xFEFEFE;
constexpr COLORREF kShadow = 0x7F7F7F;
constexpr COLORREF kPageFill = 0xFAFAFA;
constexpr COLORREF kOutline = 0x010101;

class PluginLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(plugin.library, nullptr) << dlerror();
        ASSERT_NE(plugin.create, nullptr);
        ASSERT_NE(plugin.paint, nullptr);
        ASSERT_NE(plugin.release, nullptr);
    }
    const Plugin& plugin = Loaded();

    // Paints one fresh object once into a new bitmap.
    void PaintOnce(HostBitmap& host, const Settings& settings) {
        ASSERT_TRUE(host.valid());
        void* object = plugin.create();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(plugin.paint(object, settings.Head(), host.dc()), 1);
        plugin.release(object);
    }
};

TEST_F(PluginLibrary, NullArgumentsAreRefused) {
    HostBitmap host(30, 20);
    const Settings settings = {{u"secretnumbering_number", u"1"}};
    void* object = plugin.create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(plugin.paint(nullptr, settings.Head(), host.dc()), 0);
    EXPECT_EQ(plugin.paint(object, nullptr, host.dc()), 0);
    EXPECT_EQ(plugin.paint(object, settings.Head(), nullptr), 0);
    EXPECT_EQ(host.At(0, 0), 0x000000u);  // the new bitmap's black, untouched
    plugin.release(object);
    plugin.release(nullptr);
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
    // high and antialiased, so the ink shows mostly blended; its strongest pixels come close to it.
    EXPECT_GT(inked, 10000);
    EXPECT_LT(darkest, 200) << "no pixel near the ink colour";
}

TEST_F(PluginLibrary, AnEmptyNumberDrawsNothingInsideThePage) {
    HostBitmap host(300, 200);
    PaintOnce(host, {{u"secretnumbering_number", u""}, {u"secretnumbering_color", u"blue"}});
    for (int y = 11; y < 179; ++y) {
        for (int x = 90; x < 209; ++x) ASSERT_EQ(host.At(x, y), kPageFill) << x << ", " << y;
    }
}

TEST_F(PluginLibrary, CommaLocaleDocumentSizesTurnThePage) {
    EnvironmentOverride locale("LC_ALL", "de_DE.UTF-8");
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
    const LiveObjects baseline = LiveObjects::Now();

    void* idle = plugin.create();
    ASSERT_NE(idle, nullptr);
    plugin.release(idle);  // never painted: nothing made, nothing deleted
    EXPECT_EQ(LiveObjects::Now(), baseline);

    void* object = plugin.create();
    const Settings settings = {{u"secretnumbering_number", u"0012345"}};
    for (HDC target : {first.dc(), second.dc(), first.dc()}) {
        EXPECT_EQ(plugin.paint(object, settings.Head(), target), 1);
        LiveObjects between = LiveObjects::Now();
        // Exactly one canvas bitmap and its memory DC stay alive between paints.
        EXPECT_EQ(between.bitmaps, baseline.bitmaps + 1);
        EXPECT_EQ(between.dcs, baseline.dcs + 1);
        between.bitmaps = baseline.bitmaps;
        between.dcs = baseline.dcs;
        EXPECT_EQ(between, baseline);
    }
    plugin.release(object);
    EXPECT_EQ(LiveObjects::Now(), baseline);
}

}  // namespace
