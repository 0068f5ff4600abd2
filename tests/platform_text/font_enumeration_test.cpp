// EnumFontFamiliesExW over the pinned fonts (Liberation, IPA gothics).
#include <map>
#include <set>
#include <vector>

#include "enumeration_recorder.h"
#include "tests/support/environment.h"
#include "tests/support/windows_differences.h"

namespace pvw::text::test {
namespace {

using test_support::UnderWine;

TEST_F(Enumeration, ReportsEachFamilyOncePerCharacterSetOfItsCodePages) {
    Recorder recorder;
    EXPECT_EQ(Enumerate(recorder), 1);
    std::set<std::pair<std::u16string, BYTE>> seen;
    for (const Reported& entry : recorder.entries) {
        EXPECT_TRUE(seen.emplace(entry.face, entry.charset).second)
            << "reported twice in charset " << int(entry.charset);
    }
    const auto charsets = CharsetsByFace(recorder);
    // Liberation Sans's OS/2 code pages: Latin 1, Latin 2, Cyrillic, Greek, Turkish, Hebrew,
    // Baltic, Vietnamese (and Mac and OEM bits, which have no GDI character set).
    ASSERT_TRUE(charsets.contains(u"Liberation Sans"));
    EXPECT_EQ(
        charsets.at(u"Liberation Sans"),
        (std::set<BYTE>{ANSI_CHARSET, EASTEUROPE_CHARSET, RUSSIAN_CHARSET, GREEK_CHARSET,
                        TURKISH_CHARSET, HEBREW_CHARSET, BALTIC_CHARSET, VIETNAMESE_CHARSET}));
    ASSERT_TRUE(charsets.contains(u"IPAPGothic"));
    EXPECT_EQ(charsets.at(u"IPAPGothic"), (std::set<BYTE>{ANSI_CHARSET, SHIFTJIS_CHARSET}));
    EXPECT_TRUE(charsets.contains(u"IPAGothic"));
    EXPECT_TRUE(charsets.contains(u"Liberation Serif"));
    EXPECT_TRUE(charsets.contains(u"Liberation Mono"));
}

// What every record of a TrueType face says, whichever style it is of.
void ExpectTrueTypeRecord(const Reported& entry) {
    EXPECT_EQ(entry.fontType, DWORD{TRUETYPE_FONTTYPE});
    const NEWTEXTMETRICW& tm = entry.metrics.ntmTm;
    EXPECT_EQ(tm.tmCharSet, entry.charset);
    EXPECT_EQ(tm.tmWeight, entry.logFont.lfWeight);
    EXPECT_EQ(tm.tmItalic, entry.logFont.lfItalic);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    // The text metrics are those of the face at an em of 32 pixels, and the logical font's size
    // is that cell's; the design's own cell and width are in font units beside them.
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 32);
    EXPECT_EQ(entry.logFont.lfHeight, tm.tmHeight);
    EXPECT_EQ(entry.logFont.lfWidth, tm.tmAveCharWidth);
    EXPECT_EQ(entry.metrics.ntmFontSig.fsCsb[0] & 1u, 1u);  // Latin 1
}

constexpr DWORD kStyleFlags = NTM_REGULAR | NTM_BOLD | NTM_ITALIC;

TEST_F(Enumeration, ANamedFaceReportsEachStyleInEachCharacterSet) {
    struct Style {
        std::u16string style;
        std::u16string fullName;
        LONG weight;
        BYTE italic;
        DWORD flags;
        UINT averageWidth;  // the face's own, in font units
    };
    // Liberation Sans: an em of 2048 units, a cell of 1854 + 434.
    const Style styles[] = {
        {u"Regular", u"Liberation Sans", FW_NORMAL, 0, NTM_REGULAR, 1187},
        {u"Bold", u"Liberation Sans Bold", FW_BOLD, 0, NTM_BOLD, 1248},
        {u"Italic", u"Liberation Sans Italic", FW_NORMAL, 255, NTM_ITALIC, 1185},
        {u"Bold Italic", u"Liberation Sans Bold Italic", FW_BOLD, 255, NTM_BOLD | NTM_ITALIC, 1249},
    };
    const std::set<BYTE> charsets{ANSI_CHARSET,   EASTEUROPE_CHARSET, RUSSIAN_CHARSET,
                                  GREEK_CHARSET,  TURKISH_CHARSET,    HEBREW_CHARSET,
                                  BALTIC_CHARSET, VIETNAMESE_CHARSET};
    Recorder recorder;
    EXPECT_EQ(Enumerate(recorder, u"Liberation Sans"), 1);
    std::map<std::u16string, std::set<BYTE>> charsetsByStyle;
    for (const Reported& entry : recorder.entries) {
        SCOPED_TRACE(std::string(entry.style.begin(), entry.style.end()) + " in charset " +
                     std::to_string(entry.charset));
        EXPECT_TRUE(charsetsByStyle[entry.style].insert(entry.charset).second) << "reported twice";
        EXPECT_EQ(entry.face, u"Liberation Sans");
        ExpectTrueTypeRecord(entry);
        const NEWTEXTMETRICW& tm = entry.metrics.ntmTm;
        EXPECT_EQ(tm.ntmSizeEM, 2048u);
        EXPECT_EQ(tm.ntmCellHeight, 2288u);
        const Style* style = nullptr;
        for (const Style& candidate : styles) {
            if (candidate.style == entry.style) style = &candidate;
        }
        ASSERT_NE(style, nullptr) << "a style the font does not have";
        EXPECT_EQ(entry.fullName, style->fullName);
        EXPECT_EQ(tm.tmWeight, style->weight);
        EXPECT_EQ(tm.tmItalic, style->italic);
        EXPECT_EQ(tm.ntmFlags & kStyleFlags, style->flags);
        EXPECT_EQ(tm.ntmAvgWidth, style->averageWidth);
    }
    for (const Style& style : styles) {
        EXPECT_EQ(charsetsByStyle[style.style], charsets)
            << std::string(style.style.begin(), style.style.end());
    }

    std::map<BYTE, std::u16string> scripts;
    for (const Reported& entry : recorder.entries) scripts[entry.charset] = entry.script;
    EXPECT_EQ(scripts[ANSI_CHARSET], u"Western");
    EXPECT_EQ(scripts[RUSSIAN_CHARSET], u"Cyrillic");
    EXPECT_EQ(scripts[EASTEUROPE_CHARSET], u"Central European");
}

TEST_F(Enumeration, EveryFamilyAtOnceReportsItsRegularFace) {
    Recorder recorder;
    Enumerate(recorder);
    size_t seen = 0;
    for (const Reported& entry : recorder.entries) {
        if (entry.face != u"Liberation Sans") continue;
        ++seen;
        EXPECT_EQ(entry.fullName, u"Liberation Sans");  // of the regular face, not "… Bold"
        EXPECT_EQ(entry.style, u"Regular");
        ExpectTrueTypeRecord(entry);
        EXPECT_EQ(entry.metrics.ntmTm.ntmFlags & kStyleFlags, DWORD{NTM_REGULAR});
        EXPECT_EQ(entry.metrics.ntmTm.ntmAvgWidth, 1187u);
    }
    EXPECT_EQ(seen, 8u);  // one per character set
}

TEST_F(Enumeration, TheMetricsAreThoseOfTheCellOfAThirtyTwoPixelEm) {
    // The cell of a 32-pixel em, rounded whole, and the face sized to fill it: Liberation Serif's
    // 1825 + 443 units make 35.4 pixels, a cell of 35 with an ascent of 28 (not the 28.5 of the
    // em rounded up, which would give 36).
    struct Case {
        std::u16string face;
        LONG height, ascent, descent, internalLeading, externalLeading, averageWidth;
    };
    const Case cases[] = {
        {u"Liberation Sans", 36, 29, 7, 4, 1, 19},
        {u"Liberation Serif", 35, 28, 7, 3, 1, 17},
        {u"Liberation Mono", 36, 26, 10, 4, 0, 19},
        {u"IPAPGothic", 34, 28, 6, 2, 0, 15},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.face.begin(), test.face.end()));
        Recorder recorder;
        Enumerate(recorder, test.face, ANSI_CHARSET);
        ASSERT_FALSE(recorder.entries.empty());
        const Reported& regular = recorder.entries.front();
        EXPECT_EQ(regular.style, u"Regular");
        const NEWTEXTMETRICW& tm = regular.metrics.ntmTm;
        EXPECT_EQ(tm.tmHeight, test.height);
        EXPECT_EQ(tm.tmAscent, test.ascent);
        EXPECT_EQ(tm.tmDescent, test.descent);
        EXPECT_EQ(tm.tmInternalLeading, test.internalLeading);
        EXPECT_EQ(tm.tmExternalLeading, test.externalLeading);
        EXPECT_EQ(tm.tmAveCharWidth, test.averageWidth);
        EXPECT_EQ(regular.logFont.lfHeight, test.height);
        EXPECT_EQ(regular.logFont.lfWidth, test.averageWidth);
    }
}

TEST_F(Enumeration, FaceNameAndCharacterSetNarrowTheRequest) {
    struct Case {
        std::u16string face;
        BYTE charset;
        std::u16string reportedFace;  // empty: nothing reported
        size_t entries;               // styles × character sets
    };
    const Case cases[] = {
        {u"Liberation Serif", RUSSIAN_CHARSET, u"Liberation Serif", 4},
        {u"liberation serif", RUSSIAN_CHARSET, u"Liberation Serif", 4},  // case-insensitive
        {u"IPAPGothic", DEFAULT_CHARSET, u"IPAPGothic", 2},
        // The family under the name asked for, here its Japanese one.
        {u"IPA Pゴシック", SHIFTJIS_CHARSET, u"IPA Pゴシック", 1},
        // As the font spells it (Wine repeats a localized name as it was asked).
        {u"ipa pゴシック", SHIFTJIS_CHARSET, UnderWine() ? u"ipa pゴシック" : u"IPA Pゴシック", 1},
        {u"IPAPGothic", RUSSIAN_CHARSET, u"", 0},
        {u"Arial", DEFAULT_CHARSET, u"", 0},  // substitutes are not installed fonts
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.face.begin(), test.face.end()));
        Recorder recorder;
        EXPECT_EQ(Enumerate(recorder, test.face, test.charset), 1);
        ASSERT_EQ(recorder.entries.size(), test.entries);
        for (const Reported& entry : recorder.entries) {
            EXPECT_EQ(entry.face, test.reportedFace);
            EXPECT_TRUE(test.charset == DEFAULT_CHARSET || entry.charset == test.charset);
        }
    }

    Recorder japanese;
    Enumerate(japanese, u"", SHIFTJIS_CHARSET);
    std::set<std::u16string> faces;
    for (const Reported& entry : japanese.entries) {
        EXPECT_EQ(entry.charset, SHIFTJIS_CHARSET);
        faces.insert(entry.face);
    }
    EXPECT_TRUE(faces.contains(u"IPAGothic"));
    EXPECT_TRUE(faces.contains(u"IPAPGothic"));
    // The pinned fonts have no other Japanese family; Windows has its own fonts besides.
    if (!test_support::OnWindows()) {
        EXPECT_EQ(faces, (std::set<std::u16string>{u"IPAGothic", u"IPAPGothic"}));
    }
}

TEST_F(Enumeration, UnderAJapaneseInterfaceAFamilyHasItsJapaneseNameUnlessAskedByAnother) {
    PVW_SKIP_ON_WINDOWS("the interface language is the system's own setting there");
    test_support::ScopedEnvironment language("LC_ALL", "ja_JP.UTF-8");
    const std::u16string japanese = u"IPA Pゴシック";
    struct Case {
        std::u16string asked;
        std::u16string reportedFace;
    };
    const Case cases[] = {
        {u"", japanese},  // every family: in the user's language
        {u"IPAPGothic", u"IPAPGothic"},
        {japanese, japanese},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.asked.begin(), test.asked.end()));
        Recorder recorder;
        Enumerate(recorder, test.asked, SHIFTJIS_CHARSET);
        size_t seen = 0;
        for (const Reported& entry : recorder.entries) {
            if (entry.fullName != japanese) continue;
            ++seen;
            EXPECT_EQ(entry.face, test.reportedFace);
        }
        EXPECT_EQ(seen, 1u);
    }
}

TEST_F(Enumeration, StopsWhenTheCallbackReturnsZeroAndReturnsItsLastValue) {
    // Every family at once, and the styles of one.
    for (const std::u16string face : {u"", u"Liberation Sans"}) {
        SCOPED_TRACE(std::string(face.begin(), face.end()));
        Recorder stopping;
        stopping.stopAfter = 2;
        EXPECT_EQ(Enumerate(stopping, face), 0);
        EXPECT_EQ(stopping.entries.size(), 3u);

        Recorder answering;
        answering.answer = 7;
        EXPECT_EQ(Enumerate(answering, face), 7);
        EXPECT_GT(answering.entries.size(), 3u);
    }
}

TEST_F(Enumeration, RefusesMissingArguments) {
    PVW_SKIP_UNDER_WINE(
        "Wine enumerates every font for a null request and faults on a null callback");
    LOGFONTW request = Request(u"", 0);
    Recorder recorder;
    EXPECT_EQ(EnumFontFamiliesExW(screen_, nullptr, Record, reinterpret_cast<LPARAM>(&recorder), 0),
              0);
    EXPECT_EQ(EnumFontFamiliesExW(screen_, &request, nullptr, 0, 0), 0);
    EXPECT_EQ(EnumFontFamiliesExW(reinterpret_cast<HDC>(uintptr_t{0x7777}), &request, Record,
                                  reinterpret_cast<LPARAM>(&recorder), 0),
              0);
    EXPECT_TRUE(recorder.entries.empty());
}

}  // namespace
}  // namespace pvw::text::test
