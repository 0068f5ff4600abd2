// Raster operations of BitBlt and PatBlt: the 256 ternary codes over the brush (pattern), the
// source and the destination, bit by bit on the values the destination stores, with the source
// converted first as a copy converts it; which operations read what, and the blocks they touch.
#include <climits>
#include <span>
#include <string>
#include <vector>

#include "dib_formats.h"
#include "gdi_test_support.h"
#include "tests/support/windows_differences.h"

namespace pvw::gdi::test {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The named operations, each with its boolean function written out as Windows documents it.
struct NamedOperation {
    const char* name;
    DWORD code;
    uint32_t (*apply)(uint32_t p, uint32_t s, uint32_t d);
};
const NamedOperation kNamed[] = {
    {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
    {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
    {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
    {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
    {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
    {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
    {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
    {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
    {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
    {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
    {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
    {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
    {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
};

std::vector<COLORREF> Greys() {
    std::vector<COLORREF> table;
    for (int v = 0; v < 256; ++v) table.push_back(RGB(v, v, v));
    return table;
}

// A destination and a source of one layout, their stored values, and a brush with the value it
// stores: each operation's result is its function of the three, within the pixel's bits.
struct LayoutCase {
    DibLayout layout;
    uint32_t destination;
    uint32_t source;
    COLORREF brush;
    uint32_t pattern;  // the brush as the layout stores it
    uint32_t bits;     // the bits of a pixel
};

TEST(GdiRasterOperations, NamedOperationsWorkOnEveryBitOfTheStoredValue) {
    const std::vector<LayoutCase> cases = {
        // All 32 bits, the unused byte among them; the brush has it clear.
        {Rgb(32), 0xAB112233u, 0xCD445566u, RGB(0x10, 0x20, 0x30), 0x00102030u, 0xFFFFFFFFu},
        {Rgb(24), 0x112233u, 0x445566u, RGB(0x10, 0x20, 0x30), 0x102030u, 0xFFFFFFu},
        // 5-5-5 with its unused top bit set in the destination: it takes part too.
        {Rgb(16), 0x8123u, 0x4567u, RGB(0x10, 0x20, 0x30), 0x0886u, 0xFFFFu},
        {Fields(16, 0xF800, 0x07E0, 0x001F, "16-bit 5-6-5"), 0x1234u, 0xFEDCu,
         RGB(0x10, 0x20, 0x30), 0x1106u, 0xFFFFu},
        // Colour-table indices, the brush stored as its table entry.
        {Table(8, Greys(), "8-bit greys"), 0x5Au, 0x3Cu, RGB(0x0F, 0x0F, 0x0F), 0x0Fu, 0xFFu},
        {Table(4, {kBlack, kWhite, RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255)},
               "4-bit, 5 colours"),
         0x3u, 0x5u, RGB(0, 200, 0), 0x3u, 0xFu},
        {Table(1, {kBlack, kWhite}, "1-bit black and white"), 0x1u, 0x0u, kWhite, 0x1u, 0x1u},
    };
    for (const LayoutCase& c : cases) {
        for (bool topDown : {true, false}) {
            for (const NamedOperation& operation : kNamed) {
                SCOPED_TRACE(c.layout.name + (topDown ? ", top-down, " : ", bottom-up, ") +
                             operation.name);
                DibSurface target(c.layout, 4, 3, topDown);
                DibSurface source(c.layout, 4, 3, topDown);
                ASSERT_TRUE(target.valid() && source.valid());
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        target.SetRaw(x, y, c.destination);
                        source.SetRaw(x, y, c.source);
                    }
                }
                HBRUSH brush = CreateSolidBrush(c.brush);
                {
                    Selection selected(target.dc(), brush);
                    EXPECT_TRUE(BitBlt(target.dc(), 1, 1, 2, 1, source.dc(), 0, 0, operation.code));
                }
                DeleteObject(brush);
                const uint32_t result =
                    operation.apply(c.pattern, c.source, c.destination) & c.bits;
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        const bool inside = y == 1 && (x == 1 || x == 2);
                        EXPECT_EQ(target.Raw(x, y), inside ? result : c.destination)
                            << x << ", " << y;
                    }
                }
            }
        }
    }
}

// With pattern, source and destination bytes of 0xF0, 0xCC and 0xAA every combination of three
// bits occurs once in a byte, so each colour byte of the result is the operation's index itself:
// all 256 codes, the named and the nameless, from the index alone (the low word, which only
// encodes how a driver would evaluate it, is ignored as GDI ignores it).
TEST(GdiRasterOperations, EveryIndexIsItsOwnTruthTable) {
    DibSurface target(Rgb(32), 2, 1, true);
    DibSurface source(Rgb(32), 2, 1, true);
    ASSERT_TRUE(target.valid() && source.valid());
    HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    Selection selected(target.dc(), brush);
    for (uint32_t index = 0; index < 256; ++index) {
        SCOPED_TRACE(testing::Message() << "index 0x" << std::hex << index);
        target.SetRaw(0, 0, 0x00AAAAAAu);
        target.SetRaw(1, 0, 0x00AAAAAAu);
        source.SetRaw(0, 0, 0x00CCCCCCu);
        EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, index << 16));
        EXPECT_EQ(target.Raw(0, 0) & 0x00FFFFFFu, index * 0x010101u);
        EXPECT_EQ(target.Raw(1, 0), 0x00AAAAAAu);  // outside the block
    }
    SelectObject(target.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(GdiRasterOperations, CodeBitsBeyondTheIndexChangeNothing) {
    DibSurface target(Rgb(32), 1, 1, true);
    DibSurface source(Rgb(32), 1, 1, true);
    ASSERT_TRUE(target.valid() && source.valid());
    // The index with another low word, or with the flags of the top byte (CAPTUREBLT,
    // NOMIRRORBITMAP), is the same operation.
    for (DWORD code : {DWORD{0x00660000}, SRCINVERT | 0x40000000u, SRCINVERT | 0x80000000u}) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
        target.SetRaw(0, 0, 0x00112233u);
        source.SetRaw(0, 0, 0x00445566u);
        EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, code));
        EXPECT_EQ(target.Raw(0, 0), 0x00112233u ^ 0x00445566u);
    }
    target.SetRaw(0, 0, 0x00112233u);
    EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 0x00CC0000u));
    EXPECT_EQ(target.Raw(0, 0), 0x00445566u);
}

// An operation that reads a source needs a source DC; one that reads none ignores the source
// argument. PatBlt takes only operations without a source.
TEST(GdiRasterOperations, WhatEachOperationReads) {
    Canvas canvas(3, 1, RGB(0x11, 0x22, 0x33));
    Canvas source(3, 1, RGB(0x44, 0x55, 0x66));
    for (DWORD code : {SRCCOPY, SRCPAINT, SRCINVERT, NOTSRCCOPY, MERGECOPY, PATPAINT}) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
        EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 3, 1, nullptr, 0, 0, code));
        EXPECT_FALSE(PatBlt(canvas.dc(), 0, 0, 3, 1, code));
        EXPECT_EQ(canvas.At(0, 0), RGB(0x11, 0x22, 0x33));
    }
    // DSTINVERT through BitBlt with a source given and with none, and through PatBlt: each
    // inverts.
    EXPECT_TRUE(BitBlt(canvas.dc(), 0, 0, 1, 1, source.dc(), 0, 0, DSTINVERT));
    EXPECT_TRUE(BitBlt(canvas.dc(), 1, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
    EXPECT_TRUE(PatBlt(canvas.dc(), 2, 0, 1, 1, DSTINVERT));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(canvas.At(x, 0), RGB(0xEE, 0xDD, 0xCC)) << x;
    EXPECT_FALSE(PatBlt(nullptr, 0, 0, 1, 1, PATCOPY));

    // The null brush gives PATCOPY nothing to paint.
    {
        Selection hollow(canvas.dc(), GetStockObject(NULL_BRUSH));
        EXPECT_TRUE(PatBlt(canvas.dc(), 0, 0, 3, 1, PATCOPY));
    }
    EXPECT_EQ(canvas.At(0, 0), RGB(0xEE, 0xDD, 0xCC));
}

// PatBlt's block: logical points moved by the origins, clipped to the clip region and the surface.
TEST(GdiRasterOperations, PatBltPaintsTheClippedBlock) {
    constexpr COLORREF kBackground = RGB(10, 20, 30);
    const struct {
        DWORD code;
        COLORREF inside;
    } operations[] = {
        {PATCOPY, RGB(200, 100, 50)},
        {PATINVERT, RGB(200 ^ 10, 100 ^ 20, 50 ^ 30)},
        {DSTINVERT, RGB(255 - 10, 255 - 20, 255 - 30)},
        {BLACKNESS, kBlack},
        {WHITENESS, kWhite},
    };
    const struct {
        int x, y, width, height;
    } blocks[] = {{1, 1, 3, 2},  {-3, -3, 5, 5}, {4, 3, 10, 10},
                  {1, 1, -2, 2}, {1, 1, 2, -2},  {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
    // Negative extents: Wine paints the mirrored block; Windows documents a width and a height.
    const std::size_t rows = test_support::UnderWine() ? 3 : std::size(blocks);
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
    for (const auto& operation : operations) {
        for (const auto& block : std::span(blocks, rows)) {
            SCOPED_TRACE(testing::Message()
                         << "code 0x" << std::hex << operation.code << std::dec << " block "
                         << block.x << "," << block.y << " " << block.width << "x" << block.height);
            Canvas canvas(7, 6, kBackground);
            Selection selected(canvas.dc(), brush);
            // The clip region is in device pixels; the block's points are logical ones, moved
            // one pixel right and down.
            HRGN clip = CreateRectRgn(0, 0, 6, 5);
            SelectClipRgn(canvas.dc(), clip);
            DeleteObject(clip);
            SetViewportOrgEx(canvas.dc(), 1, 1, nullptr);
            EXPECT_TRUE(
                PatBlt(canvas.dc(), block.x, block.y, block.width, block.height, operation.code));
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 7; ++x) {
                    const int64_t left = int64_t{block.x} + 1, top = int64_t{block.y} + 1;
                    const bool inside = x >= left && x < left + block.width && y >= top &&
                                        y < top + block.height && x < 6 && y < 5;
                    EXPECT_EQ(canvas.At(x, y), inside ? operation.inside : kBackground)
                        << "at " << x << "," << y;
                }
            }
        }
    }
    DeleteObject(brush);
}

// The source is converted to the destination's values first, as a copy converts it; the operation
// then works on those.
TEST(GdiRasterOperations, SourcesOfAnotherFormatAreConvertedFirst) {
    // Monochrome to colour: black becomes the destination's text colour, white its background.
    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(monoDc, 2, 1);
    HGDIOBJ stock = SelectObject(monoDc, mono);
    SetPixel(monoDc, 0, 0, kBlack);
    SetPixel(monoDc, 1, 0, kWhite);
    Canvas colour(2, 1, RGB(0x33, 0x22, 0x11));
    SetTextColor(colour.dc(), RGB(0, 0, 255));
    SetBkColor(colour.dc(), RGB(0, 255, 0));
    EXPECT_TRUE(BitBlt(colour.dc(), 0, 0, 2, 1, monoDc, 0, 0, SRCINVERT));
    EXPECT_EQ(colour.At(0, 0), RGB(0x33, 0x22, 0x11 ^ 0xFF));
    EXPECT_EQ(colour.At(1, 0), RGB(0x33, 0x22 ^ 0xFF, 0x11));

    // Colour to monochrome: the source DC's background colour becomes white, the rest black.
    Canvas source(2, 1, RGB(1, 2, 3));
    source.Set(1, 0, RGB(9, 9, 9));
    SetBkColor(source.dc(), RGB(1, 2, 3));
    SetPixel(monoDc, 0, 0, kWhite);
    SetPixel(monoDc, 1, 0, kWhite);
    EXPECT_TRUE(BitBlt(monoDc, 0, 0, 2, 1, source.dc(), 0, 0, SRCAND));
    EXPECT_EQ(GetPixel(monoDc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(monoDc, 1, 0), kBlack);
    // On monochrome a white brush inverts with PATINVERT, as DSTINVERT does.
    HBRUSH white = CreateSolidBrush(kWhite);
    {
        Selection selected(monoDc, white);
        EXPECT_TRUE(PatBlt(monoDc, 0, 0, 1, 1, PATINVERT));
        EXPECT_TRUE(PatBlt(monoDc, 1, 0, 1, 1, DSTINVERT));
    }
    DeleteObject(white);
    EXPECT_EQ(GetPixel(monoDc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(monoDc, 1, 0), kWhite);
    SelectObject(monoDc, stock);
    DeleteDC(monoDc);
    DeleteObject(mono);

    // Between DIB sections of other depths each source pixel is stored as the destination
    // stores its colour: a 5-5-5 source of 31, 0, 16 is 255, 0, 132 in 32 bits, then ORed.
    DibSurface wide(Rgb(32), 1, 1, true);
    DibSurface narrow(Rgb(16), 1, 1, true);
    ASSERT_TRUE(wide.valid() && narrow.valid());
    narrow.SetRaw(0, 0, (31u << 10) | 16u);
    wide.SetRaw(0, 0, 0x00010101u);
    EXPECT_TRUE(BitBlt(wide.dc(), 0, 0, 1, 1, narrow.dc(), 0, 0, SRCPAINT));
    EXPECT_EQ(wide.Raw(0, 0), 0x00FF0084u | 0x00010101u);
    // And the other way: 255, 128, 0 is 31, 16, 0 in 5-5-5.
    wide.SetRaw(0, 0, 0x00FF8000u);
    narrow.SetRaw(0, 0, 0x0001u);
    EXPECT_TRUE(BitBlt(narrow.dc(), 0, 0, 1, 1, wide.dc(), 0, 0, SRCPAINT));
    EXPECT_EQ(narrow.Raw(0, 0), ((31u << 10) | (16u << 5)) | 0x0001u);

    // A background of 10, 20, 30 is the 5-5-5 value of 8, 16, 24: pixels of that value are the
    // background pixels, white on monochrome.
    HDC monoAgain = CreateCompatibleDC(nullptr);
    HBITMAP monoBitmap = CreateCompatibleBitmap(monoAgain, 1, 1);
    stock = SelectObject(monoAgain, monoBitmap);
    SetPixel(monoAgain, 0, 0, kWhite);
    narrow.SetRaw(0, 0, (1u << 10) | (2u << 5) | 3u);
    SetBkColor(narrow.dc(), RGB(10, 20, 30));
    EXPECT_TRUE(BitBlt(monoAgain, 0, 0, 1, 1, narrow.dc(), 0, 0, SRCAND));
    EXPECT_EQ(GetPixel(monoAgain, 0, 0), kWhite);
    SelectObject(monoAgain, stock);
    DeleteDC(monoAgain);
    DeleteObject(monoBitmap);
}

// Source and destination in one bitmap: the result is the operation on the pixels as they were
// before it began, whichever way the block moves, also across rows wider than any chunk the
// layer works in.
TEST(GdiRasterOperations, OverlappingBlocksReadTheSourceBeforeWritingIt) {
    const struct {
        int width, height, x, y, sourceX, sourceY, blockWidth, blockHeight;
    } moves[] = {
        {5, 5, 1, 1, 0, 0, 4, 4},       {5, 5, 0, 0, 1, 1, 4, 4},
        {5, 5, 1, 0, 0, 0, 4, 4},       {5, 5, 0, 1, 0, 0, 4, 4},
        {5, 5, 0, 0, 0, 1, 4, 4},       {700, 2, 1, 0, 0, 0, 699, 2},
        {700, 2, 0, 0, 1, 0, 699, 2},   {700, 2, 300, 0, 0, 0, 400, 2},
        {700, 2, 0, 0, 300, 0, 400, 2},
    };
    auto original = [](int x, int y) { return RGB(x % 251, y * 40 + 1, (x * 7) % 256); };
    for (auto order : {Canvas::TopDown, Canvas::BottomUp}) {
        for (const auto& m : moves) {
            SCOPED_TRACE(testing::Message()
                         << (order == Canvas::TopDown ? "top-down" : "bottom-up") << " " << m.width
                         << "x" << m.height << " from " << m.sourceX << "," << m.sourceY << " to "
                         << m.x << "," << m.y);
            Canvas canvas(m.width, m.height, kBlack, order);
            for (int y = 0; y < m.height; ++y) {
                for (int x = 0; x < m.width; ++x) canvas.Set(x, y, original(x, y));
            }
            EXPECT_TRUE(BitBlt(canvas.dc(), m.x, m.y, m.blockWidth, m.blockHeight, canvas.dc(),
                               m.sourceX, m.sourceY, SRCINVERT));
            int wrong = 0;
            for (int y = 0; y < m.height; ++y) {
                for (int x = 0; x < m.width; ++x) {
                    const bool moved =
                        x >= m.x && x < m.x + m.blockWidth && y >= m.y && y < m.y + m.blockHeight;
                    const COLORREF expected =
                        moved ? original(x, y) ^ original(x - m.x + m.sourceX, y - m.y + m.sourceY)
                              : original(x, y);
                    if (canvas.At(x, y) != expected && wrong++ < 3) {
                        ADD_FAILURE() << "at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
}  // namespace pvw::gdi::test
