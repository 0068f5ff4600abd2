// Logical palettes as a memory DC has them: the default palette every DC holds, palettes made,
// selected and read back, and the nearest entry of a colour.
#include <cstring>
#include <vector>

#include "gdi_test_support.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

std::vector<COLORREF> Colours(const std::vector<PALETTEENTRY>& entries) {
    std::vector<COLORREF> colours;
    for (const PALETTEENTRY& entry : entries) {
        colours.push_back(RGB(entry.peRed, entry.peGreen, entry.peBlue));
    }
    return colours;
}

// A LOGPALETTE of the given entries.
struct Palette {
    explicit Palette(const std::vector<PALETTEENTRY>& entries) {
        std::vector<BYTE> record(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
        auto* header = reinterpret_cast<LOGPALETTE*>(record.data());
        header->palVersion = 0x300;
        header->palNumEntries = static_cast<WORD>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) header->palPalEntry[i] = entries[i];
        handle = CreatePalette(header);
    }
    ~Palette() { DeleteObject(handle); }
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;
    HPALETTE handle;
};

TEST(GdiPalettes, EveryDeviceContextHoldsTheDefaultPalette) {
    HGDIOBJ standard = GetStockObject(DEFAULT_PALETTE);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(GetObjectType(standard), static_cast<DWORD>(OBJ_PAL));
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetCurrentObject(memory, OBJ_PAL), standard);
    DeleteDC(memory);

    // Its record is the count of its entries, a WORD: the twenty static colours.
    WORD count = 0;
    EXPECT_EQ(GetObjectW(standard, sizeof count, &count), static_cast<int>(sizeof count));
    EXPECT_EQ(count, 20);
    EXPECT_EQ(GetObjectW(standard, 0, nullptr), static_cast<int>(sizeof(WORD)));
    auto palette = static_cast<HPALETTE>(standard);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 20u);
    std::vector<PALETTEENTRY> entries(20);
    ASSERT_EQ(GetPaletteEntries(palette, 0, 20, entries.data()), 20u);
    const std::vector<COLORREF> staticColours = {
        RGB(0, 0, 0),          RGB(0x80, 0, 0),       RGB(0, 0x80, 0),       RGB(0x80, 0x80, 0),
        RGB(0, 0, 0x80),       RGB(0x80, 0, 0x80),    RGB(0, 0x80, 0x80),    RGB(0xC0, 0xC0, 0xC0),
        RGB(0xC0, 0xDC, 0xC0), RGB(0xA6, 0xCA, 0xF0), RGB(0xFF, 0xFB, 0xF0), RGB(0xA0, 0xA0, 0xA4),
        RGB(0x80, 0x80, 0x80), RGB(0xFF, 0, 0),       RGB(0, 0xFF, 0),       RGB(0xFF, 0xFF, 0),
        RGB(0, 0, 0xFF),       RGB(0xFF, 0, 0xFF),    RGB(0, 0xFF, 0xFF),    RGB(0xFF, 0xFF, 0xFF),
    };
    EXPECT_EQ(Colours(entries), staticColours);
    for (const PALETTEENTRY& entry : entries) EXPECT_EQ(entry.peFlags, 0);
    // From an entry on, as many as there are.
    EXPECT_EQ(GetPaletteEntries(palette, 18, 5, entries.data()), 2u);
    EXPECT_EQ(RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), RGB(0, 0xFF, 0xFF));
    EXPECT_EQ(RGB(entries[1].peRed, entries[1].peGreen, entries[1].peBlue), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(GetPaletteEntries(palette, 20, 1, entries.data()), 0u);
    EXPECT_EQ(GetPaletteEntries(palette, 25, 1, entries.data()), 0u);
    // A stock object survives DeleteObject.
    EXPECT_TRUE(DeleteObject(standard));
    EXPECT_EQ(GetObjectType(standard), static_cast<DWORD>(OBJ_PAL));
}

TEST(GdiPalettes, MadeSelectedAndReadBack) {
    const std::vector<PALETTEENTRY> made = {
        {255, 0, 0, 0}, {0, 255, 0, PC_NOCOLLAPSE}, {0, 0, 255, 0}, {10, 20, 30, PC_RESERVED}};
    Palette palette(made);
    ASSERT_NE(palette.handle, nullptr);
    EXPECT_EQ(GetObjectType(palette.handle), static_cast<DWORD>(OBJ_PAL));
    std::vector<PALETTEENTRY> entries(4);
    ASSERT_EQ(GetPaletteEntries(palette.handle, 0, 9, entries.data()), 4u);
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].peRed, made[i].peRed);
        EXPECT_EQ(entries[i].peGreen, made[i].peGreen);
        EXPECT_EQ(entries[i].peBlue, made[i].peBlue);
        EXPECT_EQ(entries[i].peFlags, made[i].peFlags);
    }
    EXPECT_EQ(CreatePalette(nullptr), nullptr);

    // SelectPalette gives back the palette held before; a palette may be in two DCs at once.
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HGDIOBJ standard = GetStockObject(DEFAULT_PALETTE);
    EXPECT_EQ(SelectPalette(first, palette.handle, FALSE), standard);
    EXPECT_EQ(SelectPalette(second, palette.handle, TRUE), standard);
    EXPECT_EQ(GetCurrentObject(first, OBJ_PAL), palette.handle);
    EXPECT_EQ(GetCurrentObject(second, OBJ_PAL), palette.handle);
    EXPECT_EQ(RealizePalette(first), 0u);  // a memory DC has no system palette to map into
    EXPECT_EQ(SelectPalette(first, static_cast<HPALETTE>(standard), FALSE), palette.handle);
    EXPECT_EQ(GetCurrentObject(first, OBJ_PAL), standard);
    // Palettes are selected with SelectPalette only; bad handles select nothing.
    EXPECT_EQ(SelectObject(first, palette.handle), nullptr);
    EXPECT_EQ(GetCurrentObject(first, OBJ_PAL), standard);
    EXPECT_EQ(SelectPalette(first, reinterpret_cast<HPALETTE>(GetStockObject(WHITE_BRUSH)), FALSE),
              nullptr);
    EXPECT_EQ(SelectPalette(nullptr, palette.handle, FALSE), nullptr);
    EXPECT_EQ(GetCurrentObject(first, OBJ_PAL), standard);
    SelectPalette(second, static_cast<HPALETTE>(standard), FALSE);
    DeleteDC(first);
    DeleteDC(second);
}

TEST(GdiPalettes, NearestIndexByDistanceTheLowestAmongEquals) {
    Palette palette({{255, 0, 0, 0},
                     {0, 255, 0, 0},
                     {0, 0, 255, 0},
                     {10, 20, 30, 0},
                     {10, 20, 30, 0},
                     {200, 200, 200, PC_RESERVED}});
    const struct {
        COLORREF colour;
        UINT index;
    } cases[] = {
        {RGB(250, 5, 5), 0},  {RGB(0, 255, 0), 1}, {RGB(11, 20, 30), 3},    {RGB(0, 0, 0), 3},
        {RGB(10, 20, 30), 3}, {RGB(0, 0, 200), 2}, {RGB(255, 255, 255), 5}, {RGB(190, 190, 100), 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetNearestPaletteIndex(palette.handle, c.colour), c.index)
            << std::hex << c.colour;
    }
    // Windows documents CLR_INVALID for a failure; Wine answers 0 for a null palette.
    if (!test_support::UnderWine()) {
        EXPECT_EQ(GetNearestPaletteIndex(nullptr, RGB(1, 2, 3)), CLR_INVALID);
    }
}

// With DIB_PAL_COLORS a colour table is WORD indices into the palette of the DC given: in the
// header CreateDIBSection reads, and in the one GetDIBits writes, whose pixels then index the
// palette too.
TEST(GdiPalettes, ColourTablesOfPaletteIndices) {
    Palette palette({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {10, 20, 30, 0}});
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ standard = SelectPalette(dc, palette.handle, FALSE);
    struct {
        BITMAPINFOHEADER header;
        WORD indices[256];
    } made{};
    made.header.biSize = sizeof made.header;
    made.header.biWidth = 4;
    made.header.biHeight = -1;
    made.header.biPlanes = 1;
    made.header.biBitCount = 8;
    made.header.biClrUsed = 3;
    made.indices[0] = 2;
    made.indices[1] = 0;
    made.indices[2] = 3;
    void* memory = nullptr;
    HBITMAP dib = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&made), DIB_PAL_COLORS,
                                   &memory, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(memory, nullptr);
    std::memcpy(memory, "\x00\x01\x02\x00", 4);
    HDC reader = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(reader, dib);
    EXPECT_EQ(GetPixel(reader, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(reader, 1, 0), RGB(255, 0, 0));
    // Wine reads the last entry of a four-entry palette as its first.
    if (!test_support::UnderWine()) {
        EXPECT_EQ(GetPixel(reader, 2, 0), RGB(10, 20, 30));
    }
    SelectObject(reader, stock);
    DeleteDC(reader);
    DeleteObject(dib);

    Canvas canvas(3, 1);
    canvas.Set(0, 0, RGB(0, 0, 250));
    canvas.Set(1, 0, RGB(255, 0, 0));
    canvas.Set(2, 0, RGB(0, 0, 0));
    struct {
        BITMAPINFOHEADER header;
        WORD indices[256];
    } image{};
    image.header = made.header;
    image.header.biWidth = 3;
    image.header.biClrUsed = 0;
    for (WORD& index : image.indices) index = 0x7777;
    uint8_t pixels[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(GetDIBits(dc, canvas.bitmap(), 0, 1, pixels, reinterpret_cast<BITMAPINFO*>(&image),
                        DIB_PAL_COLORS),
              1);
    EXPECT_EQ(pixels[0], 2);
    EXPECT_EQ(pixels[1], 0);
    // Wine gives black an index beyond the palette.
    if (!test_support::UnderWine()) {
        EXPECT_EQ(pixels[2], 3);
    }
    for (int i = 0; i < 256; ++i) EXPECT_EQ(image.indices[i], i);
    SelectPalette(dc, static_cast<HPALETTE>(standard), FALSE);
    DeleteDC(dc);
}

}  // namespace
}  // namespace pvw::gdi::test
