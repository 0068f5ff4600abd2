// Shaping (GetCharacterPlacementW), measuring (GetTextExtentPointI) and glyph output
// (ExtTextOutW), checked against the fonts themselves and against real pixels.
#include <algorithm>
#include <climits>
#include <vector>

#include "font_file.h"
#include "tests/support/windows_differences.h"
#include "text_test_support.h"

namespace pvw::text::test {
namespace {

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;

struct Placement {
    DWORD result = 0;
    std::vector<WORD> glyphs;
};

Placement Place(HDC dc, const std::u16string& text) {
    Placement placement;
    std::vector<WCHAR> buffer(text.size() + 1, 0xFFFF);
    GCP_RESULTSW results{};
    results.lStructSize = sizeof(results);
    results.lpGlyphs = buffer.data();
    results.nGlyphs = static_cast<UINT>(text.size());
    placement.result = GetCharacterPlacementW(dc, text.data(), static_cast<int>(text.size()), 0,
                                              &results, GCP_GLYPHSHAPE);
    placement.glyphs.assign(buffer.begin(), buffer.begin() + results.nGlyphs);
    return placement;
}

SIZE ExtentOf(HDC dc, std::vector<WORD> glyphs) {
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPointI(dc, glyphs.data(), static_cast<int>(glyphs.size()), &size));
    return size;
}

// A piece of a test run: the glyphs of a text, then a glyph that inks without advancing stacked
// on the last of them so many times.
struct Part {
    std::u16string text;
    int stacked;
};

std::vector<WORD> GlyphsOf(HDC dc, const std::vector<Part>& parts, WORD stacked) {
    std::vector<WORD> glyphs;
    for (const Part& part : parts) {
        const std::vector<WORD> placed = Place(dc, part.text).glyphs;
        glyphs.insert(glyphs.end(), placed.begin(), placed.end());
        glyphs.insert(glyphs.end(), part.stacked, stacked);
    }
    return glyphs;
}

// Each glyph's own advance in the selected font: drawn with these, ExtTextOutW goes glyph by glyph.
std::vector<INT> AdvancesOf(HDC dc, const std::vector<WORD>& glyphs) {
    std::vector<INT> advances;
    for (WORD glyph : glyphs) advances.push_back(ExtentOf(dc, {glyph}).cx);
    return advances;
}

// The three smoothing modes a run is drawn in.
const struct {
    const char* name;
    BYTE quality;
} kSmoothings[] = {
    {"grey", ANTIALIASED_QUALITY},
    {"bi-level", NONANTIALIASED_QUALITY},
    {"sub-pixel", CLEARTYPE_QUALITY},
};

TEST(CharacterPlacement, GivesTheFontsGlyphsWithoutLigaturesOneForASurrogatePair) {
    const FontFile liberation(PVW_LIBERATION_DIR "/LiberationSans-Regular.ttf");
    const FontFile ipa(PVW_IPA_GOTHIC_DIR "/ipagp.ttf");
    struct Case {
        std::u16string face;
        std::u16string text;
        std::vector<WORD> glyphs;
    };
    const Case cases[] = {
        {u"Liberation Sans",
         u"No. 12",
         {liberation.Glyph('N'), liberation.Glyph('o'), liberation.Glyph('.'),
          liberation.Glyph(' '), liberation.Glyph('1'), liberation.Glyph('2')}},
        // The font has an fi ligature; GCP_GLYPHSHAPE alone does not ask for it.
        {u"Liberation Sans", u"fi", {liberation.Glyph('f'), liberation.Glyph('i')}},
        // Thai is not in Liberation Sans: the default glyph.
        {u"Liberation Sans", u"aก", {liberation.Glyph('a'), 0}},
        {u"IPAPGothic", u"番号", {ipa.Glyph(0x756A), ipa.Glyph(0x53F7)}},
        // U+20B9F, outside the BMP, is one glyph for its two code units.
        {u"IPAPGothic", u"a\U00020B9Fb", {ipa.Glyph('a'), ipa.Glyph(0x20B9F), ipa.Glyph('b')}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.face.begin(), test.face.end()));
        // Wine places a glyph for each code unit of a surrogate pair.
        if (test_support::UnderWine() && test.text.size() > test.glyphs.size()) continue;
        Canvas canvas(4, 4);
        canvas.UseFont(Request(test.face, -10));
        const Placement placement = Place(canvas.dc(), test.text);
        EXPECT_EQ(placement.glyphs, test.glyphs);
        for (WORD glyph : test.glyphs) EXPECT_NE(glyph, 0xFFFF);
        // The result is the extent of the run: width in the low word, height in the high word.
        SIZE extent = ExtentOf(canvas.dc(), placement.glyphs);
        EXPECT_EQ(placement.result, static_cast<DWORD>((extent.cy << 16) | extent.cx));
    }
    EXPECT_NE(liberation.Glyph(0xFB01), 0);  // the ligature the shaping must not use
    EXPECT_NE(ipa.Glyph(0x20B9F), 0);
}

TEST(CharacterPlacement, RefusesBadArguments) {
    PVW_SKIP_UNDER_WINE("Wine's GetCharacterPlacementW faults on null text");
    Canvas canvas(4, 4);
    canvas.UseFont(Request(u"Liberation Sans", -10));
    GCP_RESULTSW results{};
    results.lStructSize = sizeof(results);
    EXPECT_EQ(GetCharacterPlacementW(canvas.dc(), nullptr, 3, 0, &results, GCP_GLYPHSHAPE), 0u);
    EXPECT_EQ(GetCharacterPlacementW(canvas.dc(), u"abc", -1, 0, &results, GCP_GLYPHSHAPE), 0u);
    // A failed call places no glyphs, whatever nGlyphs said on the way in.
    WCHAR glyphs[3] = {};
    results.lpGlyphs = glyphs;
    results.nGlyphs = 3;
    EXPECT_EQ(GetCharacterPlacementW(reinterpret_cast<HDC>(uintptr_t{0x4343}), u"abc", 3, 0,
                                     &results, GCP_GLYPHSHAPE),
              0u);
    EXPECT_EQ(results.nGlyphs, 0u);
    // A glyph buffer shorter than the run gets what fits.
    WCHAR two[2] = {};
    results.lpGlyphs = two;
    results.nGlyphs = 2;
    GetCharacterPlacementW(canvas.dc(), u"abcdef", 6, 0, &results, GCP_GLYPHSHAPE);
    EXPECT_EQ(results.nGlyphs, 2u);
}

TEST(TextExtent, IsTheSumOfTheAdvancesWithoutKerningAndTheCellHeight) {
    Canvas canvas(4, 4);
    canvas.UseFont(Request(u"Liberation Sans", -40));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    const std::vector<WORD> pair = Place(canvas.dc(), u"AV").glyphs;  // a kerned pair in the font
    ASSERT_EQ(pair.size(), 2u);
    const SIZE both = ExtentOf(canvas.dc(), pair);
    const SIZE a = ExtentOf(canvas.dc(), {pair[0]});
    const SIZE v = ExtentOf(canvas.dc(), {pair[1]});
    EXPECT_EQ(both.cx, a.cx + v.cx);
    EXPECT_GT(a.cx, 0);
    EXPECT_EQ(both.cy, tm.tmHeight);
    EXPECT_EQ(ExtentOf(canvas.dc(), {}).cx, 0);

    SIZE text{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"AV", 2, &text));
    EXPECT_EQ(text.cx, both.cx);
    EXPECT_EQ(text.cy, both.cy);

    PVW_SKIP_UNDER_WINE("Wine's GetTextExtentPointI faults on a null glyph array");
    SIZE untouched{};
    EXPECT_FALSE(GetTextExtentPointI(canvas.dc(), nullptr, 2, &untouched));
    std::vector<WORD> copy = pair;
    EXPECT_FALSE(GetTextExtentPointI(canvas.dc(), copy.data(), 2, nullptr));
}

class GlyphOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(canvas_.valid());
        canvas_.UseFont(Request(u"Liberation Sans", -20));
        SetTextColor(canvas_.dc(), kRed);
        glyphs_ = Place(canvas_.dc(), u"HIH").glyphs;
        ASSERT_EQ(glyphs_.size(), 3u);
        extent_ = ExtentOf(canvas_.dc(), glyphs_);
    }
    BOOL Draw(int x, int y) {
        return ExtTextOutW(canvas_.dc(), x, y, ETO_GLYPH_INDEX, nullptr,
                           reinterpret_cast<LPCWSTR>(glyphs_.data()),
                           static_cast<UINT>(glyphs_.size()), nullptr);
    }

    Canvas canvas_{120, 60};
    std::vector<WORD> glyphs_;
    SIZE extent_{};
};

TEST_F(GlyphOutput, InksInTheTextColourInsideTheCellFromItsTopLeftCorner) {
    SetBkMode(canvas_.dc(), TRANSPARENT);
    ASSERT_TRUE(Draw(10, 12));
    const RECT ink = canvas_.BoxOfPixelsNot(Canvas::kWhite);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + extent_.cx);
    EXPECT_GE(ink.top, 12);
    EXPECT_LE(ink.bottom, 12 + extent_.cy);
    EXPECT_LT(ink.left, 14);                    // the H's stem starts near the pen
    EXPECT_GT(ink.right, 10 + extent_.cx - 5);  // and the last H ends near the advance
    // Stems are fully covered: pure text colour, anti-aliased edges in between.
    EXPECT_GT(canvas_.CountPixels(kRed), 20);
}

TEST_F(GlyphOutput, OpaqueBackgroundFillsTheCellAndTransparentLeavesIt) {
    SetBkColor(canvas_.dc(), kGreen);
    SetBkMode(canvas_.dc(), OPAQUE);
    ASSERT_TRUE(Draw(10, 12));
    EXPECT_EQ(canvas_.At(10, 12), kGreen);
    EXPECT_EQ(canvas_.At(10 + extent_.cx - 1, 12 + extent_.cy - 1), kGreen);
    EXPECT_EQ(canvas_.At(9, 12), Canvas::kWhite);
    EXPECT_EQ(canvas_.At(10 + extent_.cx, 12), Canvas::kWhite);
    EXPECT_EQ(canvas_.At(10, 12 + extent_.cy), Canvas::kWhite);
    EXPECT_GT(canvas_.CountPixels(kRed), 20);

    canvas_.Fill(Canvas::kWhite);
    SetBkMode(canvas_.dc(), TRANSPARENT);
    ASSERT_TRUE(Draw(10, 12));
    EXPECT_EQ(canvas_.CountPixels(kGreen), 0);
    EXPECT_EQ(canvas_.At(10, 12), Canvas::kWhite);
}

TEST_F(GlyphOutput, RespectsTheClipRegion) {
    SetBkMode(canvas_.dc(), OPAQUE);
    SetBkColor(canvas_.dc(), kGreen);
    const int edge = 10 + extent_.cx / 2;
    HRGN region = CreateRectRgn(0, 0, edge, 60);
    SelectClipRgn(canvas_.dc(), region);
    ASSERT_TRUE(Draw(10, 12));
    SelectClipRgn(canvas_.dc(), nullptr);
    DeleteObject(region);
    const RECT changed = canvas_.BoxOfPixelsNot(Canvas::kWhite);
    EXPECT_EQ(changed.left, 10);
    EXPECT_EQ(changed.right, edge);
    EXPECT_GT(canvas_.CountPixels(kRed), 10);
}

// The rectangle of ExtTextOutW counts only with its options: ETO_OPAQUE fills it with the
// background colour (whatever the background mode), ETO_CLIPPED keeps the text inside it; without
// either it is ignored.
TEST_F(GlyphOutput, TheRectangleFillsAndClipsAsItsOptionsSay) {
    SetBkMode(canvas_.dc(), TRANSPARENT);
    SetBkColor(canvas_.dc(), kGreen);
    const int edge = 10 + extent_.cx / 2;
    const RECT rect = {0, 0, edge, 60};
    const struct {
        const char* name;
        UINT options;
        bool filled;
        bool clipped;
    } cases[] = {
        {"no option", 0, false, false},
        {"ETO_OPAQUE", ETO_OPAQUE, true, false},
        {"ETO_CLIPPED", ETO_CLIPPED, false, true},
        {"both", ETO_OPAQUE | ETO_CLIPPED, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas_.Fill(Canvas::kWhite);
        ASSERT_TRUE(ExtTextOutW(canvas_.dc(), 10, 12, ETO_GLYPH_INDEX | c.options, &rect,
                                reinterpret_cast<LPCWSTR>(glyphs_.data()),
                                static_cast<UINT>(glyphs_.size()), nullptr));
        if (c.filled) {
            EXPECT_EQ(canvas_.At(0, 0), kGreen);
            EXPECT_EQ(canvas_.At(edge - 1, 59), kGreen);
            EXPECT_EQ(canvas_.At(edge, 0), Canvas::kWhite);
        } else {
            EXPECT_EQ(canvas_.CountPixels(kGreen), 0);
        }
        // The text's ink: whatever is neither the paper nor the fill.
        int inkRight = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 120; ++x) {
                const COLORREF pixel = canvas_.At(x, y);
                if (pixel != Canvas::kWhite && pixel != kGreen)
                    inkRight = std::max(inkRight, x + 1);
            }
        }
        EXPECT_GT(canvas_.CountPixels(kRed), 10);
        if (c.clipped) {
            EXPECT_LE(inkRight, edge);
        } else {
            EXPECT_GT(inkRight, edge);
        }
    }
}

TEST_F(GlyphOutput, RunsFarOutsideTheBitmapDrawNothingAndNeverOverflow) {
    SetBkMode(canvas_.dc(), OPAQUE);
    SetBkColor(canvas_.dc(), kGreen);
    const POINT points[] = {{INT_MIN, 0},      {INT_MAX - 5, 0},   {0, INT_MIN},
                            {0, INT_MAX - 5},  {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX},
                            {-extent_.cx, 10}, {120, 10},          {10, -extent_.cy - 8}};
    for (const POINT& point : points) {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        EXPECT_TRUE(Draw(point.x, point.y));
    }
    EXPECT_EQ(canvas_.CountPixels(Canvas::kWhite), 120 * 60);

    // Partly outside: the visible part is drawn.
    ASSERT_TRUE(Draw(-extent_.cx / 2, 5));
    EXPECT_EQ(canvas_.At(0, 5), kGreen);
}

TEST_F(GlyphOutput, AStringDrawsTheSamePixelsAsItsShapedGlyphs) {
    SetBkMode(canvas_.dc(), TRANSPARENT);
    ASSERT_TRUE(Draw(7, 9));
    std::vector<COLORREF> byGlyphs;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) byGlyphs.push_back(canvas_.At(x, y));
    }
    canvas_.Fill(Canvas::kWhite);
    ASSERT_TRUE(ExtTextOutW(canvas_.dc(), 7, 9, 0, nullptr, u"HIH", 3, nullptr));
    std::vector<COLORREF> byString;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) byString.push_back(canvas_.At(x, y));
    }
    EXPECT_EQ(byGlyphs, byString);
}

TEST_F(GlyphOutput, RepeatedRunsDrawWhatGlyphByGlyphDrawingDraws) {
    // Explicit advances make ExtTextOutW draw glyph by glyph; without them a run drawn before
    // comes from the run cache. Several strings in turn, some twice, so that cached, evicted and
    // most recent entries are all met.
    SetBkMode(canvas_.dc(), TRANSPARENT);
    const std::u16string texts[] = {u"HIH", u"IHI", u"HHI", u"IHI", u"12", u"HIH", u"HH I"};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const std::vector<WORD> glyphs = Place(canvas_.dc(), text).glyphs;
        const std::vector<INT> advances = AdvancesOf(canvas_.dc(), glyphs);
        auto draw = [&](const INT* dx) {
            canvas_.Fill(Canvas::kWhite);
            EXPECT_TRUE(ExtTextOutW(canvas_.dc(), 5, 3, ETO_GLYPH_INDEX, nullptr,
                                    reinterpret_cast<LPCWSTR>(glyphs.data()),
                                    static_cast<UINT>(glyphs.size()), dx));
            return canvas_.Pixels();
        };
        const std::vector<COLORREF> byGlyph = draw(advances.data());
        EXPECT_EQ(draw(nullptr), byGlyph);
        EXPECT_EQ(draw(nullptr), byGlyph);
    }
}

// The first glyph of the selected font that has no advance and inks at (30, 20), or 0xFFFF.
WORD InkingGlyphWithoutAdvance(Canvas& canvas) {
    for (int index = 1; index < 0xFFFF; ++index) {
        const WORD glyph = static_cast<WORD>(index);
        SIZE size{};
        if (!GetTextExtentPointI(canvas.dc(), const_cast<WORD*>(&glyph), 1, &size)) break;
        if (size.cx != 0) continue;
        canvas.Fill(Canvas::kWhite);
        ExtTextOutW(canvas.dc(), 30, 20, ETO_GLYPH_INDEX, nullptr,
                    reinterpret_cast<LPCWSTR>(&glyph), 1, nullptr);
        if (canvas.CountPixels(Canvas::kWhite) < canvas.width() * canvas.height()) return glyph;
    }
    return 0xFFFF;
}

// Selects Liberation Serif at 20 pixels in the given smoothing, transparent, red on white, and
// gives its first glyph that inks without advance (0xFFFF if none): Liberation Serif has such
// glyphs, Liberation Sans none.
WORD UseSerifWithAStackedGlyph(Canvas& canvas, BYTE quality) {
    LOGFONTW request = Request(u"Liberation Serif", -20);
    request.lfQuality = quality;
    canvas.UseFont(request);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), kRed);
    return InkingGlyphWithoutAdvance(canvas);
}

// Runs too long to composite are laid out once and drawn from the layout: only the glyphs over
// the visible columns, and a stack of one glyph without advance (as a text of characters a font
// lacks becomes, in a fallback glyph without advance) blended as often as it stands there. The
// pixels are those of glyph-by-glyph drawing (explicit advances) in every smoothing mode, with the
// run wholly or partly visible, and for a run drawn again from its kept layout.
TEST_F(GlyphOutput, LongRunsDrawWhatGlyphByGlyphDrawingDraws) {
    // A run: text and stacks of the inking glyph without advance, in turn.
    const struct {
        const char* name;
        std::vector<Part> parts;
        int x;
        int clipLeft;  // of a clip region from there to the bitmap's right edge
    } runs[] = {
        {"one glyph without advance, stacked", {{u"", 300}}, 30, 0},
        {"stacks between glyphs that advance",
         {{u"H", 150}, {u"I", 150}, {std::u16string(80, u'I'), 0}},
         5,
         0},
        {"stacks past the clip's left edge",
         {{std::u16string(9, u'I'), 100}, {u"H", 100}},
         -20,
         23},
        {"stacks too short to settle", {{std::u16string(70, u'I'), 2}, {u"H", 3}}, 5, 0},
        {"long run starting far left of the bitmap", {{std::u16string(2000, u'H'), 0}}, -20000, 0},
        {"long run passing the bitmap's right edge", {{std::u16string(500, u'H'), 0}}, 50, 0},
    };
    for (const auto& quality : kSmoothings) {
        SCOPED_TRACE(quality.name);
        const WORD stacked = UseSerifWithAStackedGlyph(canvas_, quality.quality);
        ASSERT_NE(stacked, 0xFFFF);
        for (const auto& run : runs) {
            SCOPED_TRACE(run.name);
            // Wine's bi-level output of glyphs without advance among glyphs that advance differs
            // with explicit advances and without them; its other modes draw them alike.
            if (test_support::UnderWine() && quality.quality == NONANTIALIASED_QUALITY &&
                run.parts.size() > 1) {
                continue;
            }
            const std::vector<WORD> glyphs = GlyphsOf(canvas_.dc(), run.parts, stacked);
            ASSERT_GT(glyphs.size(), 64u);
            const std::vector<INT> advances = AdvancesOf(canvas_.dc(), glyphs);
            HRGN region = CreateRectRgn(run.clipLeft, 0, canvas_.width(), canvas_.height());
            SelectClipRgn(canvas_.dc(), region);
            auto draw = [&](const INT* dx) {
                canvas_.Fill(Canvas::kWhite);
                EXPECT_TRUE(ExtTextOutW(canvas_.dc(), run.x, 20, ETO_GLYPH_INDEX, nullptr,
                                        reinterpret_cast<LPCWSTR>(glyphs.data()),
                                        static_cast<UINT>(glyphs.size()), dx));
                return canvas_.Pixels();
            };
            const std::vector<COLORREF> byGlyph = draw(advances.data());
            EXPECT_LT(std::count(byGlyph.begin(), byGlyph.end(), Canvas::kWhite),
                      canvas_.width() * canvas_.height());
            EXPECT_EQ(draw(nullptr), byGlyph);
            EXPECT_EQ(draw(nullptr), byGlyph);
            SelectClipRgn(canvas_.dc(), nullptr);
            DeleteObject(region);
        }
    }
}

// A run drawn again over the plain ground it was last blended on is copied from what that blend
// left; every other ground, colour or clip must still be blended. Each case paints the run three
// times from the kept run and compares with the same three drawn glyph by glyph.
TEST_F(GlyphOutput, ARunDrawnAgainOverAPlainGroundGivesTheBlendedPixels) {
    // Two sizes, so that the block's rows are a multiple of four pixels wide in one and not in
    // the other: the check reads whole groups of four and then the rest one by one.
    for (int size : {-12, -11}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        LOGFONTW request = Request(u"Liberation Sans", size);
        request.lfQuality = ANTIALIASED_QUALITY;
        canvas_.UseFont(request);
        SetBkMode(canvas_.dc(), TRANSPARENT);
        const std::u16string text = u"0012345";
        const std::vector<WORD> glyphs = Place(canvas_.dc(), text).glyphs;
        const std::vector<INT> advances = AdvancesOf(canvas_.dc(), glyphs);
        const int across[] = {4, 60, 120};
        const struct {
            const char* name;
            COLORREF text;
            COLORREF ground;
            COLORREF spot;  // one pixel inside the second copy's ink box, when not the ground
            int clipRight;  // 0: no clip; else the clip ends this far into the third copy's box
        } cases[] = {
            {"red on white", kRed, Canvas::kWhite, Canvas::kWhite, 0},
            {"the same again", kRed, Canvas::kWhite, Canvas::kWhite, 0},
            {"another ground", kRed, RGB(250, 240, 180), RGB(250, 240, 180), 0},
            {"another colour", RGB(20, 40, 120), RGB(250, 240, 180), RGB(250, 240, 180), 0},
            {"one pixel of another colour under the ink", kRed, Canvas::kWhite, RGB(0, 0, 255), 0},
            {"the clip one column short of the ink", kRed, Canvas::kWhite, Canvas::kWhite, -1},
            {"the clip two columns short", kRed, Canvas::kWhite, Canvas::kWhite, -2},
            {"the clip through the middle of the ink", kRed, Canvas::kWhite, Canvas::kWhite, -20},
        };
        // The ink box of one copy, for the spot and the clip.
        canvas_.Fill(Canvas::kWhite);
        SetTextColor(canvas_.dc(), kRed);
        ExtTextOutW(canvas_.dc(), 0, 10, ETO_GLYPH_INDEX, nullptr,
                    reinterpret_cast<LPCWSTR>(glyphs.data()), static_cast<UINT>(glyphs.size()),
                    advances.data());
        const RECT ink = canvas_.BoxOfPixelsNot(Canvas::kWhite);
        ASSERT_LT(ink.left, ink.right);
        // A spot anywhere under the ink must be seen: it is swept over every pixel of the box, so
        // that a check which skips a column of a row, or a row, misses it somewhere.
        const RECT middle = {(ink.left + ink.right) / 2, ink.bottom - 2,
                             (ink.left + ink.right) / 2 + 1, ink.bottom - 1};
        for (const auto& paint : cases) {
            SCOPED_TRACE(paint.name);
            SetTextColor(canvas_.dc(), paint.text);
            const RECT spots = paint.spot == paint.ground ? middle : ink;
            for (int spotY = spots.top; spotY < spots.bottom; ++spotY) {
                for (int spotX = spots.left; spotX < spots.right; ++spotX) {
                    SCOPED_TRACE(testing::Message() << "spot at " << spotX << ", " << spotY);
                    auto draw = [&](const INT* dx) {
                        canvas_.Fill(paint.ground);
                        SetPixel(canvas_.dc(), across[1] + spotX, spotY, paint.spot);
                        for (int x : across) {
                            const RECT clip = {0, 0, x + ink.right + paint.clipRight,
                                               canvas_.height()};
                            const bool clipped = paint.clipRight != 0 && x == across[2];
                            EXPECT_TRUE(ExtTextOutW(
                                canvas_.dc(), x, 10, ETO_GLYPH_INDEX | (clipped ? ETO_CLIPPED : 0),
                                clipped ? &clip : nullptr, reinterpret_cast<LPCWSTR>(glyphs.data()),
                                static_cast<UINT>(glyphs.size()), dx));
                        }
                        return canvas_.Pixels();
                    };
                    const std::vector<COLORREF> byGlyph = draw(advances.data());
                    ASSERT_EQ(draw(nullptr), byGlyph);
                }
            }
        }
    }
}

// A short run is drawn from one composited mask; where its glyphs overlap, each glyph must still
// be blended over what the ones before it left, as glyph-by-glyph drawing (explicit advances)
// does. With a gamma blend two coverages in turn are not one blend of their sum: a pixel half
// inked by each of two glyphs is darker than one glyph's, yet not the text colour. Stacks of a
// glyph without advance overlap at every pixel they ink; the grounds are white and a colour, so
// that the blend towards darker and towards lighter text are both met.
TEST_F(GlyphOutput, OverlappingGlyphsOfAShortRunAreBlendedOneAfterAnother) {
    const struct {
        const char* name;
        std::vector<Part> parts;
    } runs[] = {
        {"two copies at one place", {{u"", 2}}},
        {"three copies at one place", {{u"", 3}}},
        {"copies between glyphs that advance", {{u"H", 2}, {u"I", 1}, {u"H", 0}}},
        {"glyphs that advance and overlap", {{u"ffffAVAVTT", 0}}},
    };
    const struct {
        const char* name;
        COLORREF text;
        COLORREF ground;
    } colours[] = {
        {"red on white", kRed, Canvas::kWhite},
        {"dark blue on pale yellow", RGB(20, 40, 120), RGB(250, 240, 180)},
        {"white on dark green", RGB(255, 255, 255), RGB(0, 90, 30)},
    };
    for (const auto& quality : kSmoothings) {
        SCOPED_TRACE(quality.name);
        const WORD stacked = UseSerifWithAStackedGlyph(canvas_, quality.quality);
        ASSERT_NE(stacked, 0xFFFF);
        for (const auto& run : runs) {
            SCOPED_TRACE(run.name);
            // Wine's bi-level output of a run draws apart with explicit advances and without them
            // once it holds glyphs that advance; its stacks alone it draws alike.
            if (test_support::UnderWine() && quality.quality == NONANTIALIASED_QUALITY &&
                (run.parts.size() > 1 || run.parts.front().stacked == 0)) {
                continue;
            }
            const std::vector<WORD> glyphs = GlyphsOf(canvas_.dc(), run.parts, stacked);
            const std::vector<INT> advances = AdvancesOf(canvas_.dc(), glyphs);
            for (const auto& colour : colours) {
                SCOPED_TRACE(colour.name);
                SetTextColor(canvas_.dc(), colour.text);
                auto draw = [&](const INT* dx, const RECT* clip) {
                    canvas_.Fill(colour.ground);
                    EXPECT_TRUE(ExtTextOutW(canvas_.dc(), 6, 20,
                                            ETO_GLYPH_INDEX | (clip != nullptr ? ETO_CLIPPED : 0),
                                            clip, reinterpret_cast<LPCWSTR>(glyphs.data()),
                                            static_cast<UINT>(glyphs.size()), dx));
                    return canvas_.Pixels();
                };
                const std::vector<COLORREF> byGlyph = draw(advances.data(), nullptr);
                EXPECT_EQ(draw(nullptr, nullptr), byGlyph);
                EXPECT_EQ(draw(nullptr, nullptr), byGlyph);  // from the kept run
                // Clipped through the middle of the ink, and so through its overlaps.
                const RECT ink = canvas_.BoxOfPixelsNot(colour.ground);
                const RECT clip = {(ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2,
                                   canvas_.width(), canvas_.height()};
                EXPECT_EQ(draw(nullptr, &clip), draw(advances.data(), &clip));
            }
        }

        // One glyph blended twice at one place: every pixel it half inks goes on moving towards
        // the text colour, by the blend of its coverage over the first blend's result. Bi-level
        // pixels are inked fully the first time, so a second copy changes nothing.
        SetTextColor(canvas_.dc(), kRed);
        const WORD one[] = {stacked};
        const WORD two[] = {stacked, stacked};
        auto drawn = [&](const WORD* run, UINT count, int times) {
            canvas_.Fill(Canvas::kWhite);
            for (int i = 0; i < times; ++i) {
                EXPECT_TRUE(ExtTextOutW(canvas_.dc(), 30, 20, ETO_GLYPH_INDEX, nullptr,
                                        reinterpret_cast<LPCWSTR>(run), count, nullptr));
            }
            return canvas_.Pixels();
        };
        const std::vector<COLORREF> once = drawn(one, 1, 1);
        const std::vector<COLORREF> twiceInTurn = drawn(one, 1, 2);
        EXPECT_EQ(drawn(two, 2, 1), twiceInTurn);
        if (quality.quality == NONANTIALIASED_QUALITY) {
            EXPECT_EQ(twiceInTurn, once);
        } else {
            // Some pixel is neither the paper, nor as it was after one blend, nor the text colour.
            bool movedPart = false;
            for (size_t at = 0; at < once.size(); ++at) {
                movedPart |= twiceInTurn[at] != once[at] && twiceInTurn[at] != kRed;
            }
            EXPECT_TRUE(movedPart);
        }
    }
}

TEST_F(GlyphOutput, UnderlineAndStrikeoutRunAcrossTheAdvance) {
    struct Case {
        bool underline;
        bool strikeout;
    };
    for (const Case test : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(test.underline ? "underline" : "strikeout");
        LOGFONTW request = Request(u"Liberation Sans", -20);
        request.lfUnderline = test.underline;
        request.lfStrikeOut = test.strikeout;
        canvas_.UseFont(request);
        canvas_.Fill(Canvas::kWhite);
        SetBkMode(canvas_.dc(), TRANSPARENT);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas_.dc(), &tm));
        // Windows documents a nonzero value; Wine's is 0xFF.
        if (!test_support::UnderWine()) {
            EXPECT_EQ(tm.tmUnderlined, test.underline ? 1 : 0);
            EXPECT_EQ(tm.tmStruckOut, test.strikeout ? 1 : 0);
        }
        // Spaces ink nothing of their own: only the line shows.
        ASSERT_TRUE(TextOutW(canvas_.dc(), 10, 12, u"    ", 4));
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32W(canvas_.dc(), u"    ", 4, &extent));
        const RECT line = canvas_.BoxOfPixelsNot(Canvas::kWhite);
        EXPECT_EQ(line.left, 10);
        EXPECT_EQ(line.right, 10 + extent.cx);
        EXPECT_GE(line.bottom - line.top, 1);
        EXPECT_LE(line.bottom - line.top, 3);
        EXPECT_EQ(canvas_.At(11, line.top), kRed);
        const int baseline = 12 + tm.tmAscent;
        if (test.underline) {
            EXPECT_GE(line.top, baseline);
            EXPECT_LE(line.bottom, 12 + tm.tmHeight);
        } else {
            EXPECT_LT(line.bottom, baseline);
            EXPECT_GT(line.top, 12 + tm.tmInternalLeading);
        }
    }
}

// Every size up to the largest drawn one draws, whether its glyph images are kept or looked up for
// each drawing; above it a font measures as usual and draws nothing. A small canvas looks at the
// middle of the H's left stem (about 0.125 em from the pen, 0.56 em below the cell top).
TEST(GlyphSizes, DrawUpToTheLargestDrawnSizeAndOnlyMeasureAbove) {
    struct Case {
        LONG em;
        bool draws;
    };
    const Case cases[] = {{20, true}, {300, true}, {2048, true}, {2049, false}, {4000, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE("em " + std::to_string(test.em));
        // Windows draws every size; the largest this layer draws is its own limit.
        if (test_support::OnWindows() && !test.draws) continue;
        Canvas canvas(64, 64);
        ASSERT_TRUE(canvas.valid());
        canvas.UseFont(Request(u"Liberation Sans", -test.em));
        SetTextColor(canvas.dc(), kRed);
        SetBkMode(canvas.dc(), TRANSPARENT);
        const std::vector<WORD> glyphs = Place(canvas.dc(), u"H").glyphs;
        ASSERT_EQ(glyphs.size(), 1u);
        const SIZE extent = ExtentOf(canvas.dc(), glyphs);
        EXPECT_GT(extent.cx, test.em * 6 / 10);
        EXPECT_LT(extent.cx, test.em * 8 / 10);
        const int x = 32 - static_cast<int>(test.em / 8);
        const int y = 32 - static_cast<int>(test.em * 56 / 100);
        ASSERT_TRUE(ExtTextOutW(canvas.dc(), x, y, ETO_GLYPH_INDEX, nullptr,
                                reinterpret_cast<LPCWSTR>(glyphs.data()), 1, nullptr));
        if (test.draws) {
            EXPECT_GT(canvas.CountPixels(kRed), 0);
        } else {
            EXPECT_EQ(canvas.CountPixels(Canvas::kWhite), 64 * 64);
        }
    }
}

TEST_F(GlyphOutput, RefusesBadHandlesAndMissingText) {
    EXPECT_FALSE(ExtTextOutW(reinterpret_cast<HDC>(uintptr_t{0x4444}), 0, 0, ETO_GLYPH_INDEX,
                             nullptr, reinterpret_cast<LPCWSTR>(glyphs_.data()), 3, nullptr));
    PVW_SKIP_UNDER_WINE("Wine's ExtTextOutW faults on null text with a count");
    EXPECT_FALSE(ExtTextOutW(canvas_.dc(), 0, 0, ETO_GLYPH_INDEX, nullptr, nullptr, 3, nullptr));
    EXPECT_FALSE(TextOutW(canvas_.dc(), 0, 0, u"abc", -1));
    EXPECT_TRUE(ExtTextOutW(canvas_.dc(), 0, 0, ETO_GLYPH_INDEX, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(canvas_.CountPixels(Canvas::kWhite), 120 * 60);
}

}  // namespace
}  // namespace pvw::text::test
