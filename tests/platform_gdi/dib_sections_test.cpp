// DIB sections of 1, 4, 8, 16, 24 and 32 bits per pixel, top-down and bottom-up: their memory, the
// records GetObjectW gives, how each stores and reads a colour, and block transfers, fills and text
// between and on them. The stored values agree with what Wine's GDI gives for the same calls, but
// for short colour tables, noted at their case.
#include <algorithm>
#include <string>
#include <vector>

#include "dib_formats.h"
#include "gdi_test_support.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

const DibLayout kRgb16 = Rgb(16);  // 5-5-5, the top bit unused
const DibLayout k565 = Fields(16, 0xF800, 0x07E0, 0x001F, "16-bit 5-6-5");
const DibLayout k444 = Fields(16, 0x0F00, 0x00F0, 0x000F, "16-bit 4-4-4");
const DibLayout kRgb24 = Rgb(24);
const DibLayout kRgb32 = Rgb(32);
const DibLayout kBgr32 = Fields(32, 0x000000FF, 0x0000FF00, 0x00FF0000, "32-bit blue high");
const DibLayout kTen32 = Fields(32, 0x3FF00000, 0x000FFC00, 0x000003FF, "32-bit 10-10-10");
// Two equal entries (4 and 5): a colour matches the lower index.
const DibLayout kSeven8 = Table(8,
                                {kBlack, kWhite, RGB(200, 0, 0), RGB(0, 0, 200), RGB(60, 60, 60),
                                 RGB(60, 60, 60), RGB(128, 128, 128)},
                                "8-bit, 7 colours");
const DibLayout kReversed8 = Table(8,
                                   {RGB(128, 128, 128), RGB(60, 60, 60), RGB(60, 60, 60),
                                    RGB(0, 0, 200), RGB(200, 0, 0), kWhite, kBlack},
                                   "8-bit, the 7 colours reversed");
const DibLayout kFive4 =
    Table(4, {kBlack, kWhite, RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255)}, "4-bit, 5 colours");
const DibLayout kRedBlue1 = Table(1, {RGB(255, 0, 0), RGB(0, 0, 255)}, "1-bit red and blue");
const DibLayout kBlackWhite1 = Table(1, {kBlack, kWhite}, "1-bit black and white");

std::vector<COLORREF> Greys() {
    std::vector<COLORREF> table;
    for (int v = 0; v < 256; ++v) table.push_back(RGB(v, v, v));
    return table;
}
const DibLayout kGreys8 = Table(8, Greys(), "8-bit greys");

// biClrUsed 0: the table has as many entries as the pixels can index.
DibLayout FullTable(DibLayout layout) {
    layout.name += ", biClrUsed 0";
    layout.countGiven = false;
    return layout;
}

std::string Name(const DibLayout& layout, bool topDown) {
    return layout.name + (topDown ? ", top-down" : ", bottom-up");
}

struct LayoutRecord {
    DibLayout layout;
    int stride;  // of a 5-pixel row
    DWORD compression;
    DWORD clrUsed;
    DWORD fields[3];
    COLORREF colour;  // a colour whose stored value is not zero
    uint32_t raw;
};

TEST(GdiDibSections, RowsArePaddedTo32BitsAndRunAsTheHeightSays) {
    // A table of fewer entries than the pixels can index counts as many as it was given: they are
    // the colours the bitmap uses. (Wine pads such a table with black to the full count, reports
    // that, and matches colours against the padding too.)
    const std::vector<LayoutRecord> cases = {
        {kRedBlue1, 4, BI_RGB, 2, {0, 0, 0}, RGB(0, 0, 255), 1},
        {FullTable(kBlackWhite1), 4, BI_RGB, 2, {0, 0, 0}, kWhite, 1},
        {kFive4, 4, BI_RGB, 5, {0, 0, 0}, kWhite, 1},
        {kSeven8, 8, BI_RGB, 7, {0, 0, 0}, kWhite, 1},
        {kGreys8, 8, BI_RGB, 256, {0, 0, 0}, kWhite, 255},
        // 16 bits are described with their bit fields, BI_RGB ones as 5-5-5.
        {kRgb16, 12, BI_BITFIELDS, 0, {0x7C00, 0x03E0, 0x001F}, kWhite, 0x7FFF},
        {k565, 12, BI_BITFIELDS, 0, {0xF800, 0x07E0, 0x001F}, kWhite, 0xFFFF},
        {kRgb24, 16, BI_RGB, 0, {0, 0, 0}, RGB(1, 2, 3), 0x010203},
        {kRgb32, 20, BI_RGB, 0, {0, 0, 0}, RGB(1, 2, 3), 0x010203},
        {kTen32, 20, BI_BITFIELDS, 0, {0x3FF00000, 0x000FFC00, 0x000003FF}, kWhite, 0x3FCFF3FC},
    };
    for (const LayoutRecord& c : cases) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(Name(c.layout, topDown));
            DibSurface dib(c.layout, 5, 3, topDown);
            ASSERT_TRUE(dib.valid());
            ASSERT_EQ(dib.stride(), static_cast<size_t>(c.stride));

            BITMAP bitmap{};
            ASSERT_EQ(GetObjectW(dib.bitmap(), sizeof bitmap, &bitmap),
                      static_cast<int>(sizeof bitmap));
            EXPECT_EQ(bitmap.bmWidth, 5);
            EXPECT_EQ(bitmap.bmHeight, 3);
            EXPECT_EQ(bitmap.bmWidthBytes, c.stride);
            EXPECT_EQ(bitmap.bmBitsPixel, c.layout.bits);
            EXPECT_EQ(bitmap.bmBits, dib.memory());
            // The size asked for with no buffer is a BITMAP's, DIB section or not.
            EXPECT_EQ(GetObjectW(dib.bitmap(), 0, nullptr), static_cast<int>(sizeof(BITMAP)));

            DIBSECTION section{};
            ASSERT_EQ(GetObjectW(dib.bitmap(), sizeof section, &section),
                      static_cast<int>(sizeof section));
            EXPECT_EQ(section.dsBm.bmWidthBytes, c.stride);
            EXPECT_EQ(section.dsBm.bmBits, dib.memory());
            EXPECT_EQ(section.dsBmih.biSize, sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(section.dsBmih.biWidth, 5);
            EXPECT_EQ(section.dsBmih.biHeight, 3);  // positive whichever way the rows run
            EXPECT_EQ(section.dsBmih.biBitCount, c.layout.bits);
            EXPECT_EQ(section.dsBmih.biCompression, c.compression);
            EXPECT_EQ(section.dsBmih.biSizeImage, static_cast<DWORD>(c.stride * 3));
            // Wine counts the whole table of the depth whatever biClrUsed said; Windows documents
            // the header as the one the section was made with.
            if (!test_support::UnderWine()) {
                EXPECT_EQ(section.dsBmih.biClrUsed, c.clrUsed);
            }
            for (int i = 0; i < 3; ++i) EXPECT_EQ(section.dsBitfields[i], c.fields[i]) << i;
            EXPECT_EQ(section.dshSection, nullptr);

            // The last pixel of picture row 0 lands in the first row in memory only when top-down,
            // at the far end of the row's pixels; every other byte, padding included, stays zero.
            SetPixel(dib.dc(), 4, 0, c.colour);
            EXPECT_EQ(dib.Raw(4, 0), c.raw);
            const size_t rowStart = topDown ? 0 : 2 * dib.stride();
            const size_t pixelByte = 4 * static_cast<size_t>(c.layout.bits) / 8;
            for (size_t i = 0; i < dib.bytes(); ++i) {
                const bool inPixel = i >= rowStart + pixelByte &&
                                     i < rowStart + pixelByte + std::max(1, c.layout.bits / 8);
                if (!inPixel) {
                    ASSERT_EQ(dib.memory()[i], 0) << "byte " << i;
                }
            }
        }
    }
}

struct Stored {
    DibLayout layout;
    COLORREF colour;
    uint32_t raw;      // what the format stores for it
    COLORREF readsAs;  // and what that reads back as
};

// The stored values are those Wine's GDI gives for the same colours. Truncation into bit fields,
// nearest colour into tables (squared distance, the lower index among equals).
const std::vector<Stored> kStoredCases = {
    {kRgb16, kWhite, 0x7FFF, kWhite},
    {kRgb16, RGB(10, 20, 30), 0x0443, RGB(8, 16, 24)},
    {kRgb16, RGB(200, 100, 50), 0x6586, RGB(206, 99, 49)},
    {kRgb16, RGB(0x7F, 0x80, 0x81), 0x3E10, RGB(0x7B, 0x84, 0x84)},
    {k565, RGB(10, 20, 30), 0x08A3, RGB(8, 20, 24)},
    {k565, RGB(250, 250, 250), 0xFFDF, RGB(255, 251, 255)},
    {k565, RGB(7, 7, 7), 0x0020, RGB(0, 4, 0)},
    {k444, RGB(10, 20, 30), 0x0011, RGB(0, 0x11, 0x11)},
    {k444, RGB(200, 100, 50), 0x0C63, RGB(0xCC, 0x66, 0x33)},
    {kRgb24, RGB(10, 20, 30), 0x0A141E, RGB(10, 20, 30)},
    {kRgb32, RGB(10, 20, 30), 0x0A141E, RGB(10, 20, 30)},
    {kBgr32, RGB(10, 20, 30), 0x1E140A, RGB(10, 20, 30)},
    // Fields wider than 8 bits take the channel in their top bits.
    {kTen32, kWhite, 0x3FCFF3FC, kWhite},
    {kTen32, RGB(10, 20, 30), 0x02814078, RGB(10, 20, 30)},
    {kSeven8, RGB(10, 20, 30), 0, kBlack},
    {kSeven8, RGB(50, 50, 50), 4, RGB(60, 60, 60)},
    {kSeven8, RGB(94, 94, 94), 4, RGB(60, 60, 60)},  // as near to 60 as to 128: the lower index
    {kSeven8, RGB(100, 100, 100), 6, RGB(128, 128, 128)},
    {kSeven8, RGB(250, 10, 10), 2, RGB(200, 0, 0)},
    {kSeven8, RGB(200, 100, 50), 6, RGB(128, 128, 128)},
    {kReversed8, RGB(50, 50, 50), 1, RGB(60, 60, 60)},
    {kFive4, RGB(0, 150, 20), 3, RGB(0, 200, 0)},
    {kFive4, RGB(20, 20, 240), 4, RGB(0, 0, 255)},
    {kFive4, kWhite, 1, kWhite},
    {kRedBlue1, kBlack, 0, RGB(255, 0, 0)},  // as far from red as from blue
    {kRedBlue1, RGB(10, 20, 30), 1, RGB(0, 0, 255)},
    {kRedBlue1, RGB(200, 0, 100), 0, RGB(255, 0, 0)},
    // A 1-bit DIB section matches its table like any other: no background-colour rule.
    {FullTable(kBlackWhite1), RGB(0x7F, 0x80, 0x81), 1, kWhite},
    {FullTable(kBlackWhite1), RGB(200, 100, 50), 0, kBlack},
};

TEST(GdiDibSections, EachFormatStoresAColourAsItCanHoldIt) {
    for (const Stored& c : kStoredCases) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(Name(c.layout, topDown) + ", colour " + std::to_string(c.colour));
            DibSurface dib(c.layout, 4, 3, topDown);
            ASSERT_TRUE(dib.valid());
            EXPECT_EQ(SetPixel(dib.dc(), 1, 2, c.colour), c.readsAs);
            EXPECT_EQ(dib.Raw(1, 2), c.raw);
            EXPECT_EQ(GetPixel(dib.dc(), 1, 2), c.readsAs);

            // A 32-bit picture copied in stores the same; copied back out, it reads the same.
            Canvas source(4, 3, c.colour);
            EXPECT_TRUE(BitBlt(dib.dc(), 0, 0, 4, 2, source.dc(), 0, 0, SRCCOPY));
            EXPECT_EQ(dib.Raw(3, 1), c.raw);
            EXPECT_EQ(dib.Raw(3, 2), 0u);  // below the block
            Canvas target(4, 3, RGB(1, 2, 3));
            EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 4, 3, dib.dc(), 0, 0, SRCCOPY));
            EXPECT_EQ(target.At(2, 0), c.readsAs);

            // GetDIBits delivers it as 32-bit pixels.
            BITMAPINFO info = DibInfo(4, -3);
            std::vector<uint32_t> pixels(12, 0xDEADBEEF);
            EXPECT_EQ(
                GetDIBits(target.dc(), dib.bitmap(), 0, 3, pixels.data(), &info, DIB_RGB_COLORS),
                3);
            EXPECT_EQ(ColorOf(pixels[1 * 4 + 2]), c.readsAs);
        }
    }
}

struct Read {
    DibLayout layout;
    uint32_t raw;
    COLORREF colour;
};

TEST(GdiDibSections, EachFormatReadsAStoredValueAsAColour) {
    const std::vector<Read> cases = {
        // Narrow fields repeat their bits: a 5-bit c reads as (c << 3) | (c >> 2), full is 255.
        {kRgb16, 0x2003, RGB(0x42, 0x00, 0x18)},
        {kRgb16, 0x7C00, RGB(255, 0, 0)},
        {kRgb16, 0x8000, kBlack},  // the unused top bit
        {k565, 0x0001, RGB(0, 0, 8)},
        {k565, 0x07E0, RGB(0, 255, 0)},
        {k565, 0x0020, RGB(0, 4, 0)},
        {k444, 0x0F00, RGB(255, 0, 0)},
        {k444, 0x2003, RGB(0, 0, 0x33)},  // bits outside the fields are ignored
        // Wide fields give their top 8 bits.
        {kTen32, 0x3FF00000, RGB(255, 0, 0)},
        {kTen32, 0x00100000, kBlack},
        {kTen32, 0xC00003FF, RGB(0, 0, 255)},
        {kBgr32, 0xFF0000FF, RGB(255, 0, 0)},
        {kRgb32, 0xFF102030, RGB(0x10, 0x20, 0x30)},
        {kRgb24, 0x302010, RGB(0x30, 0x20, 0x10)},
        {kSeven8, 5, RGB(60, 60, 60)},
        {kSeven8, 7, kBlack},  // beyond the table
        {kSeven8, 255, kBlack},
        {kFive4, 2, RGB(255, 0, 0)},
        {kFive4, 15, kBlack},
        {kRedBlue1, 1, RGB(0, 0, 255)},
        {kRedBlue1, 0, RGB(255, 0, 0)},
    };
    for (const Read& c : cases) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(Name(c.layout, topDown) + ", raw " + std::to_string(c.raw));
            DibSurface dib(c.layout, 3, 2, topDown);
            ASSERT_TRUE(dib.valid());
            dib.SetRaw(2, 1, c.raw);
            EXPECT_EQ(GetPixel(dib.dc(), 2, 1), c.colour);
            Canvas target(3, 2, RGB(1, 2, 3));
            EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 3, 2, dib.dc(), 0, 0, SRCCOPY));
            EXPECT_EQ(target.At(2, 1), c.colour);
        }
    }
}

struct Transfer {
    DibLayout from;
    DibLayout to;
    std::vector<uint32_t> source;
    std::vector<uint32_t> expected;
};

TEST(GdiDibSections, BlockTransfersBetweenFormatsKeepEachColourAsNearlyAsTheyCan) {
    const std::vector<Transfer> cases = {
        {k565, kRgb16, {0x07E0, 0xFFFF, 0x0821}, {0x03E0, 0x7FFF, 0x0401}},
        {kRgb16, k565, {0x03E0, 0x0421}, {0x07E0, 0x0841}},
        {kRgb24, kRgb16, {0x0A141E, 0xFFFFFF}, {0x0443, 0x7FFF}},
        {kRgb16, kRgb24, {0x2003}, {0x420018}},
        {kSeven8, kFive4, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 4, 0, 0, 3}},
        // One layout copies stored values: index 5 stays 5, though 4 holds the same colour.
        {kSeven8, kSeven8, {0, 5, 4, 6, 250}, {0, 5, 4, 6, 250}},
        {kFive4, kFive4, {15, 2}, {15, 2}},
        // Another table with the same colours: through the colour, to the lower equal index.
        {kSeven8, kReversed8, {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 1, 1, 0}},
        {kRgb16, FullTable(kBlackWhite1), {0x7FFF, 0x0000, 0x3E10, 0x4210}, {1, 0, 1, 1}},
        {kRedBlue1, kRgb24, {0, 1}, {0xFF0000, 0x0000FF}},
        {kFive4, kRgb32, {2, 15, 3}, {0xFF0000, 0, 0x00C800}},
        {kTen32, k444, {0x3FF00000, 0x000FFC00}, {0x0F00, 0x00F0}},
    };
    for (const Transfer& c : cases) {
        for (bool sourceTopDown : {true, false}) {
            for (bool targetTopDown : {true, false}) {
                SCOPED_TRACE(Name(c.from, sourceTopDown) + " to " + Name(c.to, targetTopDown));
                const int width = static_cast<int>(c.source.size());
                DibSurface source(c.from, width, 3, sourceTopDown);
                DibSurface target(c.to, width, 3, targetTopDown);
                ASSERT_TRUE(source.valid());
                ASSERT_TRUE(target.valid());
                for (int x = 0; x < width; ++x) source.SetRaw(x, 1, c.source[x]);
                // Picture row 1 of the source to row 2 of the target.
                EXPECT_TRUE(BitBlt(target.dc(), 0, 2, width, 1, source.dc(), 0, 1, SRCCOPY));
                for (int x = 0; x < width; ++x) {
                    EXPECT_EQ(target.Raw(x, 2), c.expected[x]) << "pixel " << x;
                    EXPECT_EQ(target.Raw(x, 1), 0u) << "pixel " << x;
                }
            }
        }
    }
}

struct Overlap {
    DibLayout layout;
    std::vector<uint32_t> row;
    int sourceX, targetX, width;
    std::vector<uint32_t> expected;
};

TEST(GdiDibSections, OverlappingCopyWithinAPackedRow) {
    const std::vector<Overlap> cases = {
        {kFive4, {1, 2, 3, 4, 0, 1, 2}, 0, 1, 6, {1, 1, 2, 3, 4, 0, 1}},
        {kFive4, {1, 2, 3, 4, 0, 1, 2}, 1, 0, 6, {2, 3, 4, 0, 1, 2, 2}},
        {kRedBlue1, {1, 0, 1, 1, 0, 0, 1, 0, 1}, 0, 2, 7, {1, 0, 1, 0, 1, 1, 0, 0, 1}},
        {kRedBlue1, {1, 0, 1, 1, 0, 0, 1, 0, 1}, 2, 0, 7, {1, 1, 0, 0, 1, 0, 1, 0, 1}},
        {kRgb16, {1, 2, 3, 4}, 0, 1, 3, {1, 1, 2, 3}},
    };
    for (const Overlap& c : cases) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(Name(c.layout, topDown) + " from " + std::to_string(c.sourceX) + " to " +
                         std::to_string(c.targetX));
            const int width = static_cast<int>(c.row.size());
            DibSurface dib(c.layout, width, 2, topDown);
            ASSERT_TRUE(dib.valid());
            for (int x = 0; x < width; ++x) dib.SetRaw(x, 1, c.row[x]);
            EXPECT_TRUE(
                BitBlt(dib.dc(), c.targetX, 1, c.width, 1, dib.dc(), c.sourceX, 1, SRCCOPY));
            std::vector<uint32_t> row;
            for (int x = 0; x < width; ++x) row.push_back(dib.Raw(x, 1));
            EXPECT_EQ(row, c.expected);
        }
    }
}

struct FillCase {
    DibLayout layout;
    uint32_t untouched;  // stored before the fill, and kept outside it
    uint32_t black;      // what BLACKNESS stores
    uint32_t white;      // what WHITENESS stores
    uint32_t brush;      // what a brush of RGB(200, 100, 50) stores
};

TEST(GdiDibSections, FillsStoreTheColourAsTheFormatHoldsIt) {
    const std::vector<FillCase> cases = {
        {kRgb16, 0x1234, 0, 0x7FFF, 0x6586},
        {k565, 0x1234, 0, 0xFFFF, 0xCB26},
        {kRgb24, 0x123456, 0, 0xFFFFFF, 0xC86432},
        {kTen32, 0x12345678, 0, 0x3FCFF3FC, 0x320640C8},
        {kSeven8, 3, 0, 1, 6},
        {kFive4, 3, 0, 1, 2},
        {kRedBlue1, 1, 0, 0, 0},  // black and white are as far from red as from blue
        {FullTable(kBlackWhite1), 1, 0, 1, 0},
        {FullTable(kBlackWhite1), 0, 0, 1, 0},
    };
    enum Operation { Blackness, Whiteness, Brush };
    for (const FillCase& c : cases) {
        for (bool topDown : {true, false}) {
            for (Operation operation : {Blackness, Whiteness, Brush}) {
                SCOPED_TRACE(Name(c.layout, topDown) + ", operation " + std::to_string(operation));
                // Windows documents WHITENESS as white; Wine sets every bit of the pixel, the
                // unused ones and the colour-table index beyond the table alike.
                if (test_support::UnderWine() && operation == Whiteness) continue;
                // A brush nearer the first of two table colours: Wine stores the second; Windows
                // documents no rule for two-colour tables that are not black and white.
                if (test_support::UnderWine() && operation == Brush &&
                    c.layout.name == kRedBlue1.name) {
                    continue;
                }
                DibSurface dib(c.layout, 6, 4, topDown);
                ASSERT_TRUE(dib.valid());
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 6; ++x) dib.SetRaw(x, y, c.untouched);
                }
                uint32_t expected = 0;
                if (operation == Brush) {
                    // With the null pen the fill covers [1, 4) × [1, 3).
                    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
                    {
                        Selection pen(dib.dc(), GetStockObject(NULL_PEN));
                        Selection fill(dib.dc(), brush);
                        EXPECT_TRUE(Rectangle(dib.dc(), 1, 1, 5, 4));
                    }
                    DeleteObject(brush);
                    expected = c.brush;
                } else {
                    EXPECT_TRUE(BitBlt(dib.dc(), 1, 1, 3, 2, nullptr, 0, 0,
                                       operation == Blackness ? BLACKNESS : WHITENESS));
                    expected = operation == Blackness ? c.black : c.white;
                }
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 6; ++x) {
                        const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                        EXPECT_EQ(dib.Raw(x, y), inside ? expected : c.untouched) << x << ", " << y;
                    }
                }
            }
        }
    }
}

uint32_t Store24(COLORREF c) {
    return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}
uint32_t Store555(COLORREF c) {
    return (uint32_t{GetRValue(c)} >> 3 << 10) | (uint32_t{GetGValue(c)} >> 3 << 5) |
           (uint32_t{GetBValue(c)} >> 3);
}
uint32_t StoreGrey(COLORREF c) { return GetGValue(c); }
uint32_t StoreBlackOrWhite(COLORREF c) { return GetGValue(c) >= 128 ? 1 : 0; }

// One glyph (no two glyphs blend over each other) in black on white, both held exactly by every
// format below: each pixel of the glyph on the DIB section is the 32-bit pixel stored as the
// format stores it.
TEST(GdiDibSections, TextIsBlendedInColourAndStoredAsTheFormatHoldsIt) {
    PVW_SKIP_UNDER_WINE(
        "the paper is WHITENESS, of which Wine sets every bit of the pixel rather than storing "
        "white");
    struct TextCase {
        DibLayout layout;
        uint32_t (*store)(COLORREF);
    };
    const std::vector<TextCase> cases = {
        {kRgb24, &Store24},
        {kRgb16, &Store555},
        {kGreys8, &StoreGrey},
        {FullTable(kBlackWhite1), &StoreBlackOrWhite},
    };
    LOGFONTW request{};
    request.lfHeight = -28;
    request.lfQuality = ANTIALIASED_QUALITY;
    const char16_t face[] = u"Liberation Sans";
    std::copy(std::begin(face), std::end(face), request.lfFaceName);
    HFONT font = CreateFontIndirectW(&request);
    ASSERT_NE(font, nullptr);
    const auto draw = [font](HDC dc) {
        Selection selection(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kBlack);
        EXPECT_TRUE(TextOutW(dc, 3, 2, reinterpret_cast<LPCWSTR>(u"W"), 1));
    };
    Canvas reference(40, 32, kWhite);
    draw(reference.dc());
    int blended = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 40; ++x) {
            const COLORREF pixel = reference.At(x, y);
            blended += pixel != kBlack && pixel != kWhite ? 1 : 0;
        }
    }
    ASSERT_GT(blended, 20) << "the glyph has anti-aliased edges";
    for (const TextCase& c : cases) {
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(Name(c.layout, topDown));
            DibSurface dib(c.layout, 40, 32, topDown);
            ASSERT_TRUE(dib.valid());
            EXPECT_TRUE(BitBlt(dib.dc(), 0, 0, 40, 32, nullptr, 0, 0, WHITENESS));
            draw(dib.dc());
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 40; ++x) {
                    ASSERT_EQ(dib.Raw(x, y), c.store(reference.At(x, y))) << x << ", " << y;
                }
            }
        }
    }
    DeleteObject(font);
}

TEST(GdiDibSections, CompatibleBitmapsOfADibSectionShareItsFormat) {
    for (const DibLayout& layout :
         {kRedBlue1, kFive4, kSeven8, kRgb16, k565, kRgb24, kRgb32, kTen32}) {
        SCOPED_TRACE(layout.name);
        DibSurface dib(layout, 4, 2, true);
        ASSERT_TRUE(dib.valid());
        HBITMAP compatible = CreateCompatibleBitmap(dib.dc(), 3, 5);
        ASSERT_NE(compatible, nullptr);
        DIBSECTION original{};
        DIBSECTION made{};
        ASSERT_EQ(GetObjectW(dib.bitmap(), sizeof original, &original),
                  static_cast<int>(sizeof original));
        ASSERT_EQ(GetObjectW(compatible, sizeof made, &made), static_cast<int>(sizeof made));
        EXPECT_NE(made.dsBm.bmBits, nullptr);
        EXPECT_EQ(made.dsBm.bmWidth, 3);
        EXPECT_EQ(made.dsBm.bmHeight, 5);
        EXPECT_EQ(made.dsBmih.biBitCount, original.dsBmih.biBitCount);
        EXPECT_EQ(made.dsBmih.biCompression, original.dsBmih.biCompression);
        EXPECT_EQ(made.dsBmih.biClrUsed, original.dsBmih.biClrUsed);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(made.dsBitfields[i], original.dsBitfields[i]);
        // The colour table comes along: colours are stored as on the DC's own bitmap.
        HDC dc = CreateCompatibleDC(nullptr);
        {
            Selection selection(dc, compatible);
            for (COLORREF colour : {RGB(10, 20, 30), RGB(94, 94, 94), RGB(0, 150, 20)}) {
                EXPECT_EQ(SetPixel(dc, 1, 1, colour), SetPixel(dib.dc(), 1, 1, colour));
            }
        }
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(compatible));
    }
}

TEST(GdiDibSections, MonochromeBitmapsConvertWithTheDeviceContextColours) {
    // Monochrome to a colour table: text colour for black bits, background colour for white ones,
    // each matched to the table.
    const BYTE rows[2] = {0xA0, 0x00};  // 1 0 1 0, padded to 16 bits
    HBITMAP monochrome = CreateBitmap(4, 1, 1, 1, rows);
    HDC monochromeDC = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(monochromeDC, monochrome);
    DibSurface table(kSeven8, 4, 1, false);
    SetTextColor(table.dc(), RGB(250, 10, 10));
    SetBkColor(table.dc(), RGB(100, 100, 100));
    EXPECT_TRUE(BitBlt(table.dc(), 0, 0, 4, 1, monochromeDC, 0, 0, SRCCOPY));
    EXPECT_EQ(table.Raw(0, 0), 6u);
    EXPECT_EQ(table.Raw(1, 0), 2u);
    EXPECT_EQ(table.Raw(2, 0), 6u);
    EXPECT_EQ(table.Raw(3, 0), 2u);

    // Colour to monochrome: white where the source holds its background colour as it stores it.
    DibSurface fields(kRgb16, 3, 1, true);
    fields.SetRaw(0, 0, 0x0443);  // RGB(10, 20, 30) stored in 5-5-5
    fields.SetRaw(1, 0, 0x0444);
    fields.SetRaw(2, 0, 0x7FFF);
    SetBkColor(fields.dc(), RGB(10, 20, 30));
    EXPECT_TRUE(BitBlt(monochromeDC, 0, 0, 3, 1, fields.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(monochromeDC, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(monochromeDC, 1, 0), kBlack);
    EXPECT_EQ(GetPixel(monochromeDC, 2, 0), kBlack);
    SelectObject(monochromeDC, stock);
    DeleteDC(monochromeDC);
    DeleteObject(monochrome);

    // A 1-bit DIB section is no monochrome bitmap: its table gives its colours, whatever the text
    // and background colours.
    DibSurface redBlue(kRedBlue1, 2, 1, true);
    redBlue.SetRaw(1, 0, 1);
    Canvas target(2, 1);
    SetTextColor(target.dc(), RGB(0x11, 0x22, 0x33));
    SetBkColor(target.dc(), RGB(0x44, 0x55, 0x66));
    EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 2, 1, redBlue.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(target.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(target.At(1, 0), RGB(0, 0, 255));
}

TEST(GdiDibSections, HeadersGdiRefuses) {
    struct Refused {
        const char* name;
        DibLayout layout;
        void (*change)(DibHeader&);
        UINT usage;
    };
    const std::vector<Refused> cases = {
        {"bit fields of 24 bits", Fields(24, 0xFF0000, 0xFF00, 0xFF, "24"), nullptr,
         DIB_RGB_COLORS},
        {"bit fields of 8 bits", Fields(8, 0xE0, 0x1C, 0x03, "8"), nullptr, DIB_RGB_COLORS},
        {"a mask of no bits", Fields(16, 0xF800, 0, 0x1F, "16"), nullptr, DIB_RGB_COLORS},
        {"overlapping masks", Fields(16, 0xFC00, 0x07E0, 0x1F, "16"), nullptr, DIB_RGB_COLORS},
        {"a mask with a gap", Fields(16, 0xF400, 0x03E0, 0x1F, "16"), nullptr, DIB_RGB_COLORS},
        {"a mask beyond the pixel", Fields(16, 0x1F0000, 0x07E0, 0x1F, "16"), nullptr,
         DIB_RGB_COLORS},
        {"run-length compression", kSeven8, [](DibHeader& h) { h.header.biCompression = 1; },
         DIB_RGB_COLORS},
        {"two planes", kRgb16, [](DibHeader& h) { h.header.biPlanes = 2; }, DIB_RGB_COLORS},
        {"zero width", kRgb24, [](DibHeader& h) { h.header.biWidth = 0; }, DIB_RGB_COLORS},
        {"zero height", kRgb24, [](DibHeader& h) { h.header.biHeight = 0; }, DIB_RGB_COLORS},
        // Palette indices with no DC whose palette they could point into.
        {"palette indices", kSeven8, nullptr, DIB_PAL_COLORS},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows documents each mask as one run of bits, not overlapping another; Wine takes
        // any masks.
        if (test_support::UnderWine() && std::string(c.name).find("mask") != std::string::npos) {
            continue;
        }
        DibHeader header(c.layout, 4, 4);
        if (c.change != nullptr) c.change(header);
        void* bits = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CreateDIBSection(nullptr, header.info(), c.usage, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    // Bit fields equal to the 32-bit layout, and 16-bit ones of the standard layouts, are taken.
    for (const DibLayout& layout :
         {Fields(32, 0xFF0000, 0xFF00, 0xFF, "32"), k565, Fields(16, 0x7C00, 0x3E0, 0x1F, "555")}) {
        DibSurface dib(layout, 2, 2, true);
        EXPECT_TRUE(dib.valid()) << layout.name;
    }
}

}  // namespace
}  // namespace pvw::gdi::test
