// Bitmaps: sizes, formats, DIB section memory layout, GetDIBits and the BITMAP record.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "gdi_test_support.h"
#include "tests/support/gdi_counts.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

BITMAP BitmapRecord(HGDIOBJ bitmap) {
    BITMAP record{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof record, &record), static_cast<int>(sizeof record));
    return record;
}

TEST(GdiBitmaps, ImpossibleSizesGiveNull) {
    PVW_SKIP_UNDER_WINE(
        "Wine takes a negative bitmap size as its magnitude and makes bitmaps of 100000 x 100000");
    const UINT before = PvwLiveGdiObjectCount(OBJ_BITMAP);
    const struct {
        int width;
        int height;
    } sizes[] = {{100000, 100000},   {-1, 10},     {10, -1},           {-5, -5},
                 {INT_MAX, INT_MAX}, {INT_MIN, 1}, {1 << 15, 1 << 14}, {INT_MAX, 2}};
    HDC screen = GetDC(nullptr);
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        EXPECT_EQ(CreateCompatibleBitmap(screen, size.width, size.height), nullptr);
        EXPECT_EQ(CreateCompatibleBitmap(nullptr, size.width, size.height), nullptr);
        EXPECT_EQ(CreateBitmap(size.width, size.height, 1, 32, nullptr), nullptr);
    }
    // A negative DIB height only means top-down rows; a zero size has no DIB section either.
    const struct {
        int width;
        int height;
    } dibSizes[] = {
        {100000, 100000}, {100000, -100000},  {-1, 10},           {0, 10},
        {10, 0},          {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}, {1 << 15, -(1 << 14)}};
    for (const auto& size : dibSizes) {
        SCOPED_TRACE(testing::Message() << "DIB " << size.width << " x " << size.height);
        const BITMAPINFO info = DibInfo(size.width, size.height);
        void* bits = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(PvwLiveGdiObjectCount(OBJ_BITMAP), before);
}

TEST(GdiBitmaps, ZeroSizeGivesTheStockMonochromeBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = GetCurrentObject(dc, OBJ_BITMAP);
    for (auto [width, height] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}}) {
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
        EXPECT_EQ(bitmap, stock);
        const BITMAP record = BitmapRecord(bitmap);
        EXPECT_EQ(record.bmWidth, 1);
        EXPECT_EQ(record.bmBitsPixel, 1);
        EXPECT_TRUE(DeleteObject(bitmap));  // harmless: it is a stock object
    }
    EXPECT_EQ(GetObjectType(stock), static_cast<DWORD>(OBJ_BITMAP));
    DeleteDC(dc);
}

TEST(GdiBitmaps, CompatibleBitmapFollowsTheBitmapOfTheDeviceContext) {
    PVW_SKIP_UNDER_WINE(
        "Wine makes no bitmap for a null DC, which Windows gives no meaning; this layer takes it "
        "for the screen's");
    HDC memory = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    // A memory DC still holding its initial bitmap makes monochrome bitmaps, as on Windows.
    HBITMAP monochrome = CreateCompatibleBitmap(memory, 5, 3);
    HBITMAP fromScreen = CreateCompatibleBitmap(screen, 5, 3);
    HBITMAP fromNull = CreateCompatibleBitmap(nullptr, 5, 3);
    EXPECT_EQ(BitmapRecord(monochrome).bmBitsPixel, 1);
    EXPECT_EQ(BitmapRecord(fromScreen).bmBitsPixel, 32);
    EXPECT_EQ(BitmapRecord(fromNull).bmBitsPixel, 32);
    HGDIOBJ stock = SelectObject(memory, fromScreen);
    HBITMAP colour = CreateCompatibleBitmap(memory, 5, 3);
    EXPECT_EQ(BitmapRecord(colour).bmBitsPixel, 32);
    SelectObject(memory, monochrome);
    HBITMAP monochromeAgain = CreateCompatibleBitmap(memory, 5, 3);
    EXPECT_EQ(BitmapRecord(monochromeAgain).bmBitsPixel, 1);

    // A new compatible bitmap is black.
    SelectObject(memory, colour);
    EXPECT_EQ(GetPixel(memory, 4, 2), RGB(0, 0, 0));
    SelectObject(memory, stock);
    for (HBITMAP bitmap : {monochrome, fromScreen, fromNull, colour, monochromeAgain}) {
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST(GdiBitmaps, BitmapRecord) {
    PVW_SKIP_UNDER_WINE(
        "Wine makes no bitmap for a null DC, which Windows gives no meaning; this layer takes it "
        "for the screen's");
    HBITMAP monochrome = CreateBitmap(17, 2, 1, 1, nullptr);
    HBITMAP colour = CreateCompatibleBitmap(nullptr, 3, 2);
    const BITMAPINFO info = DibInfo(3, -2);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    const BITMAP mono = BitmapRecord(monochrome);
    EXPECT_EQ(mono.bmType, 0);
    EXPECT_EQ(mono.bmWidth, 17);
    EXPECT_EQ(mono.bmHeight, 2);
    EXPECT_EQ(mono.bmWidthBytes, 4);  // 17 bits padded to 16-bit words
    EXPECT_EQ(mono.bmPlanes, 1);
    EXPECT_EQ(mono.bmBits, nullptr);
    const BITMAP ddb = BitmapRecord(colour);
    EXPECT_EQ(ddb.bmWidthBytes, 12);
    EXPECT_EQ(ddb.bmBits, nullptr);
    const BITMAP section = BitmapRecord(dib);
    EXPECT_EQ(section.bmHeight, 2);  // positive whichever way the rows run
    EXPECT_EQ(section.bmWidthBytes, 12);
    EXPECT_EQ(section.bmBitsPixel, 32);
    EXPECT_EQ(section.bmBits, bits);

    BITMAP record{};
    EXPECT_EQ(GetObjectW(dib, sizeof record - 1, &record), 0);
    EXPECT_EQ(GetObjectW(dib, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    for (HBITMAP bitmap : {monochrome, colour, dib}) EXPECT_TRUE(DeleteObject(bitmap));
}

// A new bitmap reads as zero, black, however it is read, even where a deleted bitmap of the same
// size left its pixels; and what is drawn into it before it is read is what is read, the rest
// still black: a drawing that covers the whole bitmap, one that is clipped, one that leaves the
// last column and row. The 32-bit kinds of bitmap share their memory sizes, so each is made after
// each other one was drawn into.
TEST(GdiBitmaps, ABitmapMadeAfterADeletedOneOfItsSizeStartsBlack) {
    static constexpr int kWidth = 7;
    static constexpr int kHeight = 5;
    static constexpr COLORREF kColour = RGB(0x12, 0x34, 0x56);
    HDC screen = GetDC(nullptr);
    Canvas host(kWidth, kHeight);  // a memory DC holding a top-down 32-bit DIB section
    const struct {
        const char* name;
        bool dibSection;  // its memory can be read
        HBITMAP (*make)(HDC screen, HDC host, void** bits);
    } kinds[] = {
        {"compatible with the screen", false,
         [](HDC screenDc, HDC, void**) {
             return CreateCompatibleBitmap(screenDc, kWidth, kHeight);
         }},
        {"compatible with a DIB section", true,
         [](HDC, HDC hostDc, void**) { return CreateCompatibleBitmap(hostDc, kWidth, kHeight); }},
        {"DIB section", true,
         [](HDC, HDC, void** bits) {
             const BITMAPINFO info = DibInfo(kWidth, -kHeight);
             return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
         }},
        {"CreateBitmap", false,
         [](HDC, HDC, void**) { return CreateBitmap(kWidth, kHeight, 1, 32, nullptr); }},
    };
    // What is drawn before the bitmap is read, in kColour, and the block that then has it.
    const struct {
        const char* name;
        RECT coloured;
        void (*draw)(HDC dc);
    } drawings[] = {
        {"nothing", {0, 0, 0, 0}, [](HDC) {}},
        {"a rectangle over part of it", {1, 1, 5, 4}, [](HDC dc) { Rectangle(dc, 1, 1, 5, 4); }},
        {"a rectangle over all of it",
         {0, 0, kWidth, kHeight},
         [](HDC dc) { Rectangle(dc, 0, 0, kWidth, kHeight); }},
        {"a rectangle over all of it, clipped to part",
         {2, 1, 6, 3},
         [](HDC dc) {
             HRGN part = CreateRectRgn(2, 1, 6, 3);
             SelectClipRgn(dc, part);
             Rectangle(dc, 0, 0, kWidth, kHeight);
             SelectClipRgn(dc, nullptr);
             DeleteObject(part);
         }},
        {"a fill without an outline, which leaves the last column and row",
         {0, 0, kWidth - 1, kHeight - 1},
         [](HDC dc) {
             HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
             Rectangle(dc, 0, 0, kWidth, kHeight);
             SelectObject(dc, pen);
         }},
        {"a fill without an outline over all its rows, which leaves the last column",
         {0, 0, kWidth - 1, kHeight},
         [](HDC dc) {
             HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
             Rectangle(dc, 0, 0, kWidth, kHeight + 1);
             SelectObject(dc, pen);
         }},
        {"a fill without an outline over all of it",
         {0, 0, kWidth, kHeight},
         [](HDC dc) {
             HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
             Rectangle(dc, -1, -1, kWidth + 1, kHeight + 1);
             SelectObject(dc, pen);
         }},
    };
    // Each way of reading gives the pixels top-down, as 0x00RRGGBB words.
    const struct {
        const char* name;
        bool memory;  // reads the memory of a DIB section, only where it is all of one colour
        std::vector<uint32_t> (*read)(HDC dc, HBITMAP bitmap, void* bits);
    } readers[] = {
        {"GetPixel", false,
         [](HDC dc, HBITMAP, void*) {
             std::vector<uint32_t> pixels;
             for (int y = 0; y < kHeight; ++y) {
                 for (int x = 0; x < kWidth; ++x) pixels.push_back(PixelOf(GetPixel(dc, x, y)));
             }
             return pixels;
         }},
        {"GetDIBits", false,
         [](HDC dc, HBITMAP bitmap, void*) {
             std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEFu);
             BITMAPINFO info = DibInfo(kWidth, -kHeight);
             HBITMAP stock = CreateCompatibleBitmap(dc, 0, 0);
             HGDIOBJ selected = SelectObject(dc, stock);  // GetDIBits of a bitmap left unselected
             EXPECT_EQ(GetDIBits(dc, bitmap, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS),
                       kHeight);
             SelectObject(dc, selected);
             return pixels;
         }},
        {"BitBlt to a host bitmap", false,
         [](HDC dc, HBITMAP, void*) {
             Canvas copy(kWidth, kHeight, RGB(200, 100, 50));
             EXPECT_TRUE(BitBlt(copy.dc(), 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY));
             std::vector<uint32_t> pixels;
             for (int y = 0; y < kHeight; ++y) {
                 for (int x = 0; x < kWidth; ++x) pixels.push_back(PixelOf(copy.At(x, y)));
             }
             return pixels;
         }},
        {"its memory", true,
         [](HDC, HBITMAP bitmap, void* bits) {
             // The memory CreateDIBSection handed out, or the one the BITMAP record hands out.
             if (bits == nullptr) {
                 BITMAP record{};
                 EXPECT_EQ(GetObjectW(bitmap, sizeof record, &record),
                           static_cast<int>(sizeof record));
                 bits = record.bmBits;
             }
             const auto* words = static_cast<const uint32_t*>(bits);
             if (words == nullptr) return std::vector<uint32_t>{};
             return std::vector<uint32_t>(words, words + kWidth * kHeight);
         }},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = GetCurrentObject(dc, OBJ_BITMAP);
    HPEN pen = CreatePen(PS_SOLID, 1, kColour);
    HBRUSH brush = CreateSolidBrush(kColour);
    HGDIOBJ stockPen = SelectObject(dc, pen);
    HGDIOBJ stockBrush = SelectObject(dc, brush);
    for (const auto& dirtied : kinds) {
        for (const auto& fresh : kinds) {
            for (const auto& drawing : drawings) {
                for (const auto& reader : readers) {
                    const RECT& coloured = drawing.coloured;
                    const bool uniform = coloured.right == coloured.left ||
                                         (coloured.right == kWidth && coloured.bottom == kHeight);
                    if (reader.memory && (!fresh.dibSection || !uniform)) continue;
                    SCOPED_TRACE(testing::Message()
                                 << fresh.name << " made after a " << dirtied.name
                                 << " was deleted, " << drawing.name << " drawn, read by "
                                 << reader.name);
                    HBITMAP old = dirtied.make(screen, host.dc(), nullptr);
                    ASSERT_NE(old, nullptr);
                    SelectObject(dc, old);
                    EXPECT_TRUE(BitBlt(dc, 0, 0, kWidth, kHeight, nullptr, 0, 0, WHITENESS));
                    SelectObject(dc, stock);
                    EXPECT_TRUE(DeleteObject(old));

                    void* bits = nullptr;
                    HBITMAP bitmap = fresh.make(screen, host.dc(), &bits);
                    ASSERT_NE(bitmap, nullptr);
                    SelectObject(dc, bitmap);
                    drawing.draw(dc);
                    std::vector<uint32_t> expected(kWidth * kHeight, 0u);
                    for (int y = coloured.top; y < coloured.bottom; ++y) {
                        for (int x = coloured.left; x < coloured.right; ++x) {
                            expected[y * kWidth + x] = PixelOf(kColour);
                        }
                    }
                    EXPECT_EQ(reader.read(dc, bitmap, bits), expected);
                    SelectObject(dc, stock);
                    EXPECT_TRUE(DeleteObject(bitmap));
                }
            }
        }
    }
    SelectObject(dc, stockPen);
    SelectObject(dc, stockBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// Canvases of one size made and deleted over and over, as a host makes one for every paint: each
// new one reads as zero through the memory it hands out, whatever an earlier one drew in the
// memory it may be given again, and what is then drawn into it is what its memory holds, to the
// last word. The larger sizes are a host's canvas of a megabyte and more, whose memory ends
// within a 256 KiB piece, so that zeroing done piece by piece must reach the part-filled last
// one; the orders are a host deleting each canvas before making the next, and the plug-in's own,
// which makes the next canvas while the last is still selected.
TEST(GdiBitmaps, CanvasesMadeOverAndOverStartZeroAndHoldWhatIsDrawn) {
    const struct {
        int width;
        int height;
    } sizes[] = {{7, 5}, {700, 401}, {1200, 900}};
    const struct {
        const char* name;
        bool dibSection;  // made by CreateDIBSection; else compatible with a DC holding one
    } kinds[] = {{"CreateDIBSection", true}, {"compatible with a DIB section", false}};
    constexpr int kRounds = 12;
    Canvas host(1, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = GetCurrentObject(dc, OBJ_BITMAP);
    for (const auto& size : sizes) {
        const size_t words = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
        for (const auto& kind : kinds) {
            for (bool overlapping : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << size.width << " x " << size.height << ", " << kind.name
                             << (overlapping ? ", the next made before the last is deleted"
                                             : ", each deleted before the next is made"));
                HBITMAP last = nullptr;
                for (int round = 0; round < kRounds; ++round) {
                    SCOPED_TRACE(testing::Message() << "canvas " << round);
                    void* memory = nullptr;
                    HBITMAP bitmap;
                    if (kind.dibSection) {
                        const BITMAPINFO info = DibInfo(size.width, -size.height);
                        bitmap =
                            CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
                    } else {
                        bitmap = CreateCompatibleBitmap(host.dc(), size.width, size.height);
                        BITMAP record{};
                        if (bitmap != nullptr) {
                            EXPECT_EQ(GetObjectW(bitmap, sizeof record, &record),
                                      static_cast<int>(sizeof record));
                        }
                        memory = record.bmBits;
                    }
                    ASSERT_NE(bitmap, nullptr);
                    ASSERT_NE(memory, nullptr);
                    SelectObject(dc, bitmap);
                    if (last != nullptr) {
                        EXPECT_TRUE(DeleteObject(last));
                        last = nullptr;
                    }
                    const auto* pixels = static_cast<const uint32_t*>(memory);
                    const auto firstNot = [&](uint32_t value) {
                        return std::find_if(pixels, pixels + words,
                                            [value](uint32_t word) { return word != value; }) -
                               pixels;
                    };
                    EXPECT_EQ(firstNot(0u), static_cast<ptrdiff_t>(words))
                        << "the first word that is not zero";

                    // Another colour each round, so that an earlier canvas's drawing left in
                    // the memory never passes for this one's.
                    const COLORREF colour = RGB(0x10 + 0x11 * round, 0x80, 0xF0 - 0x0D * round);
                    HBRUSH brush = CreateSolidBrush(colour);
                    HGDIOBJ selected = SelectObject(dc, brush);
                    EXPECT_TRUE(PatBlt(dc, 0, 0, size.width, size.height, PATCOPY));
                    SelectObject(dc, selected);
                    DeleteObject(brush);
                    EXPECT_EQ(firstNot(PixelOf(colour)), static_cast<ptrdiff_t>(words))
                        << "the first word that is not the colour drawn";

                    if (overlapping) {
                        last = bitmap;
                    } else {
                        SelectObject(dc, stock);
                        EXPECT_TRUE(DeleteObject(bitmap));
                    }
                }
                SelectObject(dc, stock);
                if (last != nullptr) {
                    EXPECT_TRUE(DeleteObject(last));
                }
            }
        }
    }
    DeleteDC(dc);
}

TEST(GdiBitmaps, DibSectionRowOrderFollowsTheSignOfTheHeight) {
    const int width = 3;
    const int height = 4;
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const BITMAPINFO info = DibInfo(width, topDown ? -height : height);
        void* memory = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        ASSERT_NE(dib, nullptr);
        ASSERT_NE(memory, nullptr);
        auto* bits = static_cast<uint32_t*>(memory);
        for (int i = 0; i < width * height; ++i) EXPECT_EQ(bits[i], 0u);  // zeroed memory

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ stock = SelectObject(dc, dib);
        // Picture row 0 is the first row in memory only for a top-down DIB.
        const int firstRowOffset = topDown ? 0 : (height - 1) * width;
        const int lastRowOffset = topDown ? (height - 1) * width : 0;
        EXPECT_EQ(SetPixel(dc, 1, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
        EXPECT_EQ(bits[firstRowOffset + 1], 0x00FF0000u);  // bytes blue, green, red
        EXPECT_EQ(SetPixel(dc, 2, height - 1, RGB(0, 0, 255)), RGB(0, 0, 255));
        EXPECT_EQ(bits[lastRowOffset + 2], 0x000000FFu);
        // The host writes memory directly; GDI sees it (the unused byte is ignored).
        bits[lastRowOffset] = 0xFF00FF00u;
        EXPECT_EQ(GetPixel(dc, 0, height - 1), RGB(0, 255, 0));

        SelectObject(dc, stock);
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(dib));
    }
}

TEST(GdiBitmaps, DibSectionHeadersGdiRefuses) {
    BITMAPINFO info = DibInfo(4, 4);
    void* bits = nullptr;
    // Bit counts GDI has no DIB of; the formats it has are tested in dib_sections_test.cpp.
    for (WORD count : {0, 2, 15, 48}) {
        info.bmiHeader.biBitCount = count;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << count;
    }
    // Bit fields only for 16 and 32 bits per pixel.
    info = DibInfo(4, 4);
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_BITFIELDS;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    info = DibInfo(4, 4);
    info.bmiHeader.biSize = 12;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    info = DibInfo(4, 4);
    int mapping = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, &mapping, 0), nullptr);
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // With DIB_RGB_COLORS Windows documents no use of the DC; Wine does not look at it at all.
    PVW_SKIP_UNDER_WINE("Wine makes an RGB DIB section for a handle that is no DC");
    EXPECT_EQ(
        CreateDIBSection(reinterpret_cast<HDC>(0x777), &info, DIB_RGB_COLORS, &bits, nullptr, 0),
        nullptr);
    EXPECT_EQ(bits, nullptr);
}

// Monochrome and 32-bit rows here; the other depths in bitmap_formats_test.cpp.
TEST(GdiBitmaps, CreateBitmapTakesDeviceDependentRows) {
    // 10 × 2 monochrome: rows of one 16-bit word, most significant bit first, set bits white.
    const unsigned char monoBits[] = {0b10000000, 0b01000000, 0b00000001, 0b00000000};
    HBITMAP mono = CreateBitmap(10, 2, 1, 1, monoBits);
    const uint32_t colourBits[] = {0x00112233u, 0xFF445566u};
    HBITMAP colour = CreateBitmap(2, 1, 1, 32, colourBits);
    EXPECT_EQ(CreateBitmap(2, 2, 2, 1, nullptr), nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(dc, mono);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 9, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 7, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 8, 1), RGB(0, 0, 0));
    SelectObject(dc, colour);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0x44, 0x55, 0x66));
    SelectObject(dc, stock);
    DeleteDC(dc);
    DeleteObject(mono);
    DeleteObject(colour);
}

class GdiDibits : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(canvas.valid());
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) canvas.Set(x, y, RGB(x, y, 7));
        }
    }
    Canvas canvas{3, 5};
};

TEST_F(GdiDibits, NullBitsDescribesTheBitmap) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Reading a bitmap that is selected into a DC is allowed, as hosts do it.
    EXPECT_NE(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 3);
    EXPECT_EQ(info.bmiHeader.biHeight, 5);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    EXPECT_EQ(info.bmiHeader.biPlanes, 1);
    // Wine, as many Windows display drivers, describes a 32-bit bitmap as BI_BITFIELDS.
    if (!test_support::UnderWine()) {
        EXPECT_EQ(info.bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    }
    EXPECT_EQ(info.bmiHeader.biSizeImage, 3u * 5u * 4u);

    // A DIB section of another depth is described at its own, its image rows padded to 32 bits.
    BITMAPINFO rgb24 = DibInfo(5, 2);
    rgb24.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &rgb24, DIB_RGB_COLORS, &bits, nullptr, 0);
    BITMAPINFO described{};
    described.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(GetDIBits(canvas.dc(), dib, 0, 0, nullptr, &described, DIB_RGB_COLORS), 2);
    EXPECT_EQ(described.bmiHeader.biBitCount, 24);
    EXPECT_EQ(described.bmiHeader.biSizeImage, 16u * 2u);
    DeleteObject(dib);

    info.bmiHeader.biSize = 4;
    EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(nullptr, canvas.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
}

TEST_F(GdiDibits, ScanLinesCountFromTheTopOrTheBottom) {
    PVW_SKIP_UNDER_WINE(
        "Wine counts the scan lines of a top-down request from the bottom too; Windows "
        "documents no order");
    const struct {
        bool topDown;
        UINT start;
        UINT lines;
        int copied;
        int firstRow;  // picture row of the first scan line delivered
    } cases[] = {
        {true, 0, 5, 5, 0},   {false, 0, 5, 5, 4}, {true, 1, 2, 2, 1}, {false, 1, 2, 2, 3},
        {true, 3, 100, 2, 3}, {false, 4, 9, 1, 0}, {true, 5, 1, 0, 0}, {false, 100, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.topDown ? "top-down" : "bottom-up") << " start "
                                        << c.start << " lines " << c.lines);
        BITMAPINFO info = DibInfo(3, c.topDown ? -5 : 5);
        std::vector<uint32_t> buffer(3 * 6, 0xDEADBEEFu);
        ASSERT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), c.start, c.lines, buffer.data(), &info,
                            DIB_RGB_COLORS),
                  c.copied);
        for (int line = 0; line < c.copied; ++line) {
            const int row = c.topDown ? c.firstRow + line : c.firstRow - line;
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(ColorOf(buffer[line * 3 + x]), RGB(x, row, 7));
            }
        }
        EXPECT_EQ(buffer[c.copied * 3], 0xDEADBEEFu);  // nothing beyond the lines delivered
    }
}

}  // namespace
}  // namespace pvw::gdi::test
