// The plug-in, loaded by path as a host loads it, painting into the DIB sections hosts hand it: 1,
// 4, 8, 16 and 24 bits per pixel, top-down and bottom-up, and a host DC with its origins moved. The
// canvas it draws on is compatible with the host's DC, so it is a DIB section of the host's format,
// and the picture is the 32-bit picture as that format holds it: the page, its outline, the shadow
// and the background exactly as the format stores their colours, the number's pixels where the
// 32-bit picture has them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dib_formats.h"
#include "tests/support/host_bitmap.h"
#include "tests/support/loaded_plugin.h"

namespace pvw::gdi::test {
namespace {

using test_support::HostBitmap;
using test_support::LoadedPlugin;
using Settings = test_support::HostSettings;

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// The flat colours of the picture.
constexpr COLORREF kBackground = 0xFEFEFE;
constexpr COLORREF kShadow = 0x7F7F7F;
constexpr COLORREF kPageFill = 0xFAFAFA;
constexpr COLORREF kOutline = 0x010101;

std::vector<COLORREF> Vga() {
    return {RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
            RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
            RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
            RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
}

// Six levels of each channel, index 36·r + 6·g + b.
std::vector<COLORREF> Cube() {
    std::vector<COLORREF> table;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) table.push_back(RGB(r * 51, g * 51, b * 51));
        }
    }
    return table;
}

struct HostFormat {
    DibLayout layout;
    // What the format stores for the background, the shadow, the page fill and the outline.
    uint32_t background, shadow, pageFill, outline;
    // The number's pixels: 0 for exactly as in the 32-bit picture, else the bits of each channel
    // (a value within one step of the 32-bit channel's top bits); -1 for a colour table.
    int channelBits[3];
};

const std::vector<HostFormat>& Formats() {
    static const std::vector<HostFormat> formats = {
        {Table(1, {RGB(0, 0, 0), RGB(255, 255, 255)}, "1-bit black and white"),
         1,
         0,
         1,
         0,
         {-1, -1, -1}},
        {Table(4, Vga(), "4-bit VGA colours"), 15, 8, 15, 0, {-1, -1, -1}},
        {Table(8, Cube(), "8-bit colour cube"), 215, 86, 215, 0, {-1, -1, -1}},
        {Rgb(16), 0x7FFF, 0x3DEF, 0x7FFF, 0, {5, 5, 5}},
        {Fields(16, 0xF800, 0x07E0, 0x001F, "16-bit 5-6-5"), 0xFFFF, 0x7BEF, 0xFFDF, 0, {5, 6, 5}},
        {Rgb(24), 0xFEFEFE, 0x7F7F7F, 0xFAFAFA, 0x010101, {0, 0, 0}},
    };
    return formats;
}

class HostSurfaces : public ::testing::Test {
  protected:
    const LoadedPlugin& plugin = LoadedPlugin::Load(PVW_PLUGIN_PATH);

    void Paint(HDC dc) {
        PreviewImage* object = plugin.Create();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(plugin.Paint(object, settings.head(), dc), 1);
        plugin.Release(object);
    }

    // A business card in large dark blue numbers: the number's pixels are many and blended.
    const Settings settings = {{u"secretnumbering_number", u"0012345"},
                               {u"secretnumbering_color", u"blue"},
                               {u"secretnumbering_density", u"dark"},
                               {u"secretnumbering_size", u"large"},
                               {u"documentsize_x", u"8500"},
                               {u"documentsize_y", u"5500"}};
};

bool Flat(COLORREF colour) {
    return colour == kBackground || colour == kShadow || colour == kPageFill || colour == kOutline;
}

// A number pixel of a bit-field format: blended over the flat colour as the format holds it, then
// stored, each channel is within one step of the 32-bit channel's top bits. Fields run red, green,
// blue from the high bits down.
bool WithinOneStep(uint32_t stored, COLORREF colour, const int (&bits)[3]) {
    const int channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    int shift = bits[0] + bits[1] + bits[2];
    for (int c = 0; c < 3; ++c) {
        shift -= bits[c];
        const int field = static_cast<int>(stored >> shift) & ((1 << bits[c]) - 1);
        if (std::abs(field - (channels[c] >> (8 - bits[c]))) > 1) return false;
    }
    return true;
}

TEST_F(HostSurfaces, EachFormatHoldsThePictureAsItHoldsItsColours) {
    HostBitmap reference(kWidth, kHeight);
    ASSERT_TRUE(reference.valid());
    Paint(reference.dc());
    int numberPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) numberPixels += Flat(reference.At(x, y)) ? 0 : 1;
    }
    ASSERT_GT(numberPixels, 1000) << "the number shows in the 32-bit picture";

    for (const HostFormat& format : Formats()) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(format.layout.name + (topDown ? ", top-down" : ", bottom-up"));
            DibSurface host(format.layout, kWidth, kHeight, topDown);
            ASSERT_TRUE(host.valid());
            Paint(host.dc());
            int shown = 0;
            int mismatches = 0;
            for (int y = 0; y < kHeight && mismatches < 10; ++y) {
                for (int x = 0; x < kWidth && mismatches < 10; ++x) {
                    const COLORREF colour = reference.At(x, y);
                    const uint32_t stored = host.Raw(x, y);
                    const uint32_t flat = colour == kBackground ? format.background
                                          : colour == kShadow   ? format.shadow
                                          : colour == kPageFill ? format.pageFill
                                                                : format.outline;
                    bool good = true;
                    if (Flat(colour)) {
                        good = stored == flat;
                    } else {
                        shown += stored != format.pageFill && stored != format.background ? 1 : 0;
                        if (format.channelBits[0] == 0) {
                            good =
                                stored == ((uint32_t{GetRValue(colour)} << 16) |
                                           (uint32_t{GetGValue(colour)} << 8) | GetBValue(colour));
                        } else if (format.channelBits[0] > 0) {
                            good = WithinOneStep(stored, colour, format.channelBits);
                        }
                    }
                    if (!good) {
                        ++mismatches;
                        ADD_FAILURE() << "pixel " << x << ", " << y << ": 32-bit " << std::hex
                                      << colour << ", stored " << stored;
                    }
                }
            }
            // The number shows wherever the format can tell it from the page: only the 1-bit
            // format may round all of its light blue away.
            if (format.layout.bits > 1) {
                EXPECT_GT(shown, numberPixels / 2);
            }
        }
    }
}

TEST_F(HostSurfaces, TheTransferToTheHostHonoursItsOriginsAndLeavesThem) {
    HostBitmap reference(kWidth, kHeight);
    Paint(reference.dc());
    HostBitmap host(kWidth, kHeight);
    ASSERT_TRUE(host.valid());
    host.Fill(RGB(1, 2, 3));
    // Logical (0, 0) is device (7 − 2, 4 + 3) = (5, 7).
    ASSERT_TRUE(SetViewportOrgEx(host.dc(), 7, 4, nullptr));
    ASSERT_TRUE(SetWindowOrgEx(host.dc(), 2, -3, nullptr));
    Paint(host.dc());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF expected = x >= 5 && y >= 7 ? reference.At(x - 5, y - 7) : RGB(1, 2, 3);
            ASSERT_EQ(host.At(x, y), expected) << x << ", " << y;
        }
    }
    POINT viewport{}, window{};
    EXPECT_TRUE(GetViewportOrgEx(host.dc(), &viewport));
    EXPECT_TRUE(GetWindowOrgEx(host.dc(), &window));
    EXPECT_EQ(viewport.x, 7);
    EXPECT_EQ(viewport.y, 4);
    EXPECT_EQ(window.x, 2);
    EXPECT_EQ(window.y, -3);
}

}  // namespace
}  // namespace pvw::gdi::test
