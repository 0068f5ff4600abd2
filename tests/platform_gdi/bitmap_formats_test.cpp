// Device-dependent bitmaps of every depth CreateBitmap makes, and the images GetDIBits writes in
// every DIB format: colour tables, bit fields, rows padded to 32 bits, either row order.
#include <cstring>
#include <string>
#include <vector>

#include "dib_formats.h"
#include "gdi_test_support.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A BITMAPINFO with room for the largest colour table, the table filled with a marker.
struct ImageInfo {
    BITMAPINFOHEADER header{};
    DWORD table[256];

    ImageInfo(int width, int height, int bits, DWORD compression = BI_RGB) {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bits);
        header.biCompression = compression;
        for (DWORD& entry : table) entry = 0x07070707u;
    }
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// The image of bitmap in the format of info, rows top-down whatever the order asked for (a
// bottom-up image is turned round); empty when GetDIBits delivers fewer lines than asked.
Bytes Image(HDC dc, HBITMAP bitmap, ImageInfo& info) {
    const int width = info.header.biWidth;
    const int height = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
    const size_t rowBytes = (static_cast<size_t>(width) * info.header.biBitCount + 31) / 32 * 4;
    Bytes image(rowBytes * height, 0xEE);
    if (GetDIBits(dc, bitmap, 0, height, image.data(), info.info(), DIB_RGB_COLORS) != height) {
        return {};
    }
    if (info.header.biHeight > 0) {
        Bytes topDown;
        for (int row = height - 1; row >= 0; --row) {
            topDown.insert(topDown.end(), image.begin() + row * rowBytes,
                           image.begin() + (row + 1) * rowBytes);
        }
        return topDown;
    }
    return image;
}

// 0x00RRGGBB, as a colour table entry (RGBQUAD) reads as a DWORD.
constexpr DWORD kSixteen[16] = {
    0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u, 0x008080u, 0x808080u,
    0xC0C0C0u, 0xFF0000u, 0x00FF00u, 0xFFFF00u, 0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu,
};

TEST(GdiDeviceBitmaps, CreateBitmapMakesEveryDepth) {
    const struct {
        UINT requested;
        int depth;       // 0: no bitmap
        int widthBytes;  // of a 3-pixel row: padded to 16 bits
        bool selectable;
    } cases[] = {
        {1, 1, 2, true},    {2, 4, 2, false},   {4, 4, 2, false},   {5, 8, 4, false},
        {8, 8, 4, false},   {15, 16, 6, false}, {16, 16, 6, false}, {24, 24, 10, false},
        {25, 32, 12, true}, {32, 32, 12, true}, {33, 0, 0, false},  {48, 0, 0, false},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " bits per pixel");
        HBITMAP bitmap = CreateBitmap(3, 2, 1, c.requested, nullptr);
        if (c.depth == 0) {
            EXPECT_EQ(bitmap, nullptr);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        BITMAP record{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof record, &record), static_cast<int>(sizeof record));
        EXPECT_EQ(record.bmBitsPixel, c.depth);
        EXPECT_EQ(record.bmWidthBytes, c.widthBytes);
        EXPECT_EQ(record.bmPlanes, 1);
        EXPECT_EQ(record.bmBits, nullptr);
        // Described at its own depth, the image rows padded to 32 bits.
        ImageInfo described(0, 0, 0);
        EXPECT_EQ(GetDIBits(dc, bitmap, 0, 0, nullptr, described.info(), DIB_RGB_COLORS), 2);
        EXPECT_EQ(described.header.biBitCount, c.depth);
        EXPECT_EQ(described.header.biSizeImage,
                  static_cast<DWORD>((3 * c.depth + 31) / 32 * 4 * 2));
        // Windows documents that a bitmap is selected only into a DC of its format; a memory DC
        // is the screen's (32 bits) and takes monochrome bitmaps too.
        HGDIOBJ displaced = SelectObject(dc, bitmap);
        EXPECT_EQ(displaced != nullptr, c.selectable);
        if (displaced != nullptr) SelectObject(dc, displaced);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    EXPECT_EQ(CreateBitmap(3, 2, 2, 1, nullptr), nullptr);
    DeleteDC(dc);
}

// The initial bits of each depth, rows padded to 16 bits, read back as 32-bit colours: 4 and 8
// bits index the default tables, 16 bits are 5-5-5 (the top bit unused), 24 bits blue, green, red.
TEST(GdiDeviceBitmaps, InitialBitsOfEveryDepthReadAsTheirColours) {
    const struct {
        const char* name;
        int bits, width, height;
        Bytes initial;
        std::vector<DWORD> colours;  // 0x00RRGGBB, row by row
    } cases[] = {
        {"4-bit",
         4,
         8,
         2,
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
         std::vector<DWORD>(std::begin(kSixteen), std::end(kSixteen))},
        {"8-bit",
         8,
         3,
         3,
         {0, 9, 10, 0, 100, 245, 246, 0, 255, 7, 200, 0},
         {0x000000, 0xA6CAF0, 0x402000, 0x808040, 0xA0C0C0, 0xFFFBF0, 0xFFFFFF, 0xC0C0C0,
          0x0020C0}},
        {"16-bit",
         16,
         2,
         2,
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0xFF},
         {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
        {"24-bit", 24, 1, 2, {1, 2, 3, 0xAA, 4, 5, 6, 0xBB}, {0x030201, 0x060504}},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const auto& c : cases) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
            HBITMAP bitmap = CreateBitmap(c.width, c.height, 1, c.bits, c.initial.data());
            ASSERT_NE(bitmap, nullptr);
            ImageInfo info(c.width, topDown ? -c.height : c.height, 32);
            const Bytes image = Image(dc, bitmap, info);
            ASSERT_EQ(image.size(), c.colours.size() * 4);
            std::vector<DWORD> colours(c.colours.size());
            std::memcpy(colours.data(), image.data(), image.size());
            EXPECT_EQ(colours, c.colours);
            DeleteObject(bitmap);
        }
    }
    DeleteDC(dc);
}

// A 5 × 2 picture of colours each format holds differently, read in every format.
class GdiImageFormats : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(canvas.valid());
        const COLORREF colours[2][5] = {
            {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
            {RGB(128, 128, 128), RGB(0x12, 0x34, 0x56), RGB(192, 192, 192), RGB(128, 0, 0),
             RGB(127, 127, 127)},
        };
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 5; ++x) canvas.Set(x, y, colours[y][x]);
        }
    }
    Canvas canvas{5, 2};
};

struct FormatCase {
    const char* name;
    int bits;
    DWORD compression;
    std::vector<DWORD> masksAsked;  // BI_BITFIELDS
    Bytes image;                    // top-down rows, padded to 32 bits
    std::vector<DWORD> table;       // the colour table or the bit fields written, from entry 0
    bool wineAgrees;
};

TEST_F(GdiImageFormats, EveryFormatIsWritten) {
    const Bytes rgb555 = {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x00,
                          0x10, 0x42, 0xCA, 0x08, 0x18, 0x63, 0x00, 0x40, 0xEF, 0x3D, 0x00, 0x00};
    const std::vector<FormatCase> cases = {
        // The nearest entry of the default table of the depth, the lowest index among equals.
        {"1-bit", 1, BI_RGB, {}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}, {0x000000, 0xFFFFFF}, true},
        {"4-bit",
         4,
         BI_RGB,
         {},
         {0x0F, 0x9A, 0xC0, 0, 0x74, 0x81, 0x70, 0},
         std::vector<DWORD>(std::begin(kSixteen), std::end(kSixteen)),
         true},
        {"8-bit",
         8,
         BI_RGB,
         {},
         {0x00, 0xFF, 0xF9, 0xFA, 0xFC, 0, 0, 0, 0xA4, 0x51, 0x07, 0x01, 0xA4, 0, 0, 0},
         {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0,
          0xA6CAF0, 0x402000, 0x602000},
         true},
        {"16-bit", 16, BI_RGB, {}, rgb555, {0x07070707u}, true},
        // Masks that describe no layout: 5-5-5, and its masks written in their place. (Wine does
        // so for a device-dependent bitmap; from a DIB section it writes masks of no layout.)
        {"16-bit, no masks", 16, BI_BITFIELDS, {0, 0, 0}, rgb555, {0x7C00, 0x03E0, 0x001F}, false},
        // Wine writes 5-5-5 and its masks whatever masks are asked for.
        {"16-bit 5-6-5",
         16,
         BI_BITFIELDS,
         {0xF800, 0x07E0, 0x001F},
         {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x00, 0x00,
          0x10, 0x84, 0xAA, 0x11, 0x18, 0xC6, 0x00, 0x80, 0xEF, 0x7B, 0x00, 0x00},
         {0xF800, 0x07E0, 0x001F},
         false},
        {"24-bit",
         24,
         BI_RGB,
         {},
         {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF,
          0x00, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x56, 0x34, 0x12,
          0xC0, 0xC0, 0xC0, 0x00, 0x00, 0x80, 0x7F, 0x7F, 0x7F, 0x00},
         {0x07070707u},
         true},
        {"32-bit",
         32,
         BI_RGB,
         {},
         {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF,
          0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80, 0x00, 0x56, 0x34, 0x12, 0x00,
          0xC0, 0xC0, 0xC0, 0x00, 0x00, 0x00, 0x80, 0x00, 0x7F, 0x7F, 0x7F, 0x00},
         {0x07070707u},
         true},
        // Wine writes 8-8-8 with red high, whatever masks are asked for.
        {"32-bit, blue high",
         32,
         BI_BITFIELDS,
         {0x0000FF, 0x00FF00, 0xFF0000},
         {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,
          0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x80, 0x80, 0x80, 0x00, 0x12, 0x34, 0x56, 0x00,
          0xC0, 0xC0, 0xC0, 0x00, 0x80, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x00},
         {0x0000FF, 0x00FF00, 0xFF0000},
         false},
    };
    for (const FormatCase& c : cases) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
            if (!c.wineAgrees && test_support::UnderWine()) continue;  // said at the case
            ImageInfo info(5, topDown ? -2 : 2, c.bits, c.compression);
            for (size_t i = 0; i < c.masksAsked.size(); ++i) info.table[i] = c.masksAsked[i];
            EXPECT_EQ(Image(canvas.dc(), canvas.bitmap(), info), c.image);
            for (size_t i = 0; i < c.table.size(); ++i) {
                EXPECT_EQ(info.table[i], c.table[i]) << "entry " << i;
            }
            if (c.bits == 8) {
                EXPECT_EQ(info.table[164], 0x808080u);  // the grey of the steps, first of two
                EXPECT_EQ(info.table[245], 0xA0C0C0u);
                EXPECT_EQ(info.table[248], 0x808080u);
                EXPECT_EQ(info.table[255], 0xFFFFFFu);
            }
            EXPECT_EQ(info.header.biSizeImage, static_cast<DWORD>(c.image.size()));
        }
    }
    // Bit fields only for 16 and 32 bits; bit counts no DIB has.
    for (auto [bits, compression] :
         {std::pair{24, DWORD{BI_BITFIELDS}}, std::pair{8, DWORD{BI_BITFIELDS}},
          std::pair{2, DWORD{BI_RGB}}, std::pair{48, DWORD{BI_RGB}}}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, compression " << compression);
        ImageInfo info(5, 2, bits, compression);
        Bytes image(64 * 2, 0xEE);
        EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, image.data(), info.info(),
                            DIB_RGB_COLORS),
                  0);
    }
}

// A bitmap of the depth asked for gives its stored values and its own table; one of another depth
// goes through its colours.
TEST(GdiImageTables, ABitmapOfTheDepthKeepsItsValuesAndTable) {
    const DibLayout threeColours =
        Table(8, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}, "8-bit, 3 colours");
    DibSurface dib(threeColours, 4, 1, true);
    ASSERT_TRUE(dib.valid());
    for (int x = 0; x < 4; ++x) dib.SetRaw(x, 0, Bytes{0, 1, 2, 5}[x]);
    HDC dc = CreateCompatibleDC(nullptr);
    {
        // Index 5 lies beyond the table and is copied all the same; the table is padded black.
        ImageInfo info(4, 1, 8);
        EXPECT_EQ(Image(dc, dib.bitmap(), info), (Bytes{0, 1, 2, 5}));
        EXPECT_EQ(info.table[0], 0xFF0000u);
        EXPECT_EQ(info.table[1], 0x00FF00u);
        EXPECT_EQ(info.table[2], 0x0000FFu);
        EXPECT_EQ(info.table[3], 0u);
        EXPECT_EQ(info.table[255], 0u);
    }
    {
        ImageInfo info(4, 1, 4);
        EXPECT_EQ(Image(dc, dib.bitmap(), info), (Bytes{0x9A, 0xC0, 0, 0}));
        EXPECT_EQ(info.table[9], 0xFF0000u);
    }
    {
        ImageInfo info(4, 1, 1);
        EXPECT_EQ(Image(dc, dib.bitmap(), info), (Bytes{0, 0, 0, 0}));
    }

    // A monochrome bitmap is black and white: its own bits at 1 bit, the nearest entries at 8.
    const uint8_t monoBits[2] = {0xA0, 0x00};
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, monoBits);
    {
        ImageInfo info(4, 1, 1);
        EXPECT_EQ(Image(dc, mono, info), (Bytes{0xA0, 0, 0, 0}));
        EXPECT_EQ(info.table[0], 0x000000u);
        EXPECT_EQ(info.table[1], 0xFFFFFFu);
    }
    {
        ImageInfo info(4, 1, 8);
        EXPECT_EQ(Image(dc, mono, info), (Bytes{0xFF, 0, 0xFF, 0}));
    }
    DeleteObject(mono);

    // Device-dependent bitmaps of 4, 8 and 16 bits read at their depth give their own values.
    const Bytes four = {0x01, 0x23, 0x45, 0x67};
    HBITMAP ddb4 = CreateBitmap(8, 1, 1, 4, four.data());
    {
        ImageInfo info(8, 1, 4);
        EXPECT_EQ(Image(dc, ddb4, info), four);
        EXPECT_EQ(info.table[7], 0x808080u);
    }
    DeleteObject(ddb4);
    const Bytes eight = {3, 200, 246, 255};
    HBITMAP ddb8 = CreateBitmap(4, 1, 1, 8, eight.data());
    {
        ImageInfo info(4, 1, 8);
        EXPECT_EQ(Image(dc, ddb8, info), eight);
    }
    DeleteObject(ddb8);
    const Bytes sixteen = {0xFF, 0xFF, 0x00, 0x00};  // the unused top bit set
    HBITMAP ddb16 = CreateBitmap(2, 1, 1, 16, sixteen.data());
    {
        ImageInfo info(2, 1, 16);
        EXPECT_EQ(Image(dc, ddb16, info), sixteen);
    }
    DeleteObject(ddb16);
    DeleteDC(dc);
}

}  // namespace
}  // namespace pvw::gdi::test
