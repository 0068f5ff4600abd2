// EnumFontFamiliesExW over the pinned fonts (Liberation, IPA gothics).
#include <map>
#include <set>
#include <vector>

#include "enumeration_recorder.h"
#include "tests/support/windows_differences.h"

namespace pvw::text::test {
namespace {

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

TEST_F(Enumeration, FillsTheRecordsOfTheRegularFace) {
    PVW_SKIP_ON_WINDOWS(
        "Windows reports every style of a named face, the layer the regular face alone; and Wine "
        "gives the text metrics at a pixel size where the layer gives them at the em square");
    Recorder recorder;
    Enumerate(recorder, u"Liberation Sans");
    ASSERT_FALSE(recorder.entries.empty());
    for (const Reported& entry : recorder.entries) {
        EXPECT_EQ(entry.face, u"Liberation Sans");
        EXPECT_EQ(entry.fullName, u"Liberation Sans");  // of the regular face, not "… Bold"
        EXPECT_EQ(entry.style, u"Regular");
        EXPECT_EQ(entry.fontType, DWORD{TRUETYPE_FONTTYPE});
        const NEWTEXTMETRICW& tm = entry.metrics.ntmTm;
        EXPECT_EQ(tm.tmCharSet, entry.charset);
        EXPECT_EQ(tm.ntmSizeEM, 2048u);
        EXPECT_EQ(tm.ntmCellHeight, static_cast<UINT>(tm.tmHeight));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
        EXPECT_TRUE(tm.ntmFlags & NTM_REGULAR);
        EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
        EXPECT_EQ(entry.metrics.ntmFontSig.fsCsb[0] & 1u, 1u);  // Latin 1
    }
    std::map<BYTE, std::u16string> scripts;
    for (const Reported& entry : recorder.entries) scripts[entry.charset] = entry.script;
    EXPECT_EQ(scripts[ANSI_CHARSET], u"Western");
    EXPECT_EQ(scripts[RUSSIAN_CHARSET], u"Cyrillic");
    EXPECT_EQ(scripts[EASTEUROPE_CHARSET], u"Central European");
}

TEST_F(Enumeration, FaceNameAndCharacterSetNarrowTheRequest) {
    PVW_SKIP_ON_WINDOWS(
        "Windows reports every style of a named face; the layer the regular face alone");
    struct Case {
        std::u16string face;
        BYTE charset;
        std::u16string reportedFace;  // empty: nothing reported
        size_t entries;
    };
    const Case cases[] = {
        {u"Liberation Serif", RUSSIAN_CHARSET, u"Liberation Serif", 1},
        {u"liberation serif", RUSSIAN_CHARSET, u"Liberation Serif", 1},  // case-insensitive
        {u"IPAPGothic", DEFAULT_CHARSET, u"IPAPGothic", 2},
        {u"IPA Pゴシック", SHIFTJIS_CHARSET, u"IPAPGothic", 1},  // the Japanese family name
        {u"IPAPGothic", RUSSIAN_CHARSET, u"", 0},
        {u"Arial", DEFAULT_CHARSET, u"", 0},  // substitutes are not installed fonts
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.face.begin(), test.face.end()));
        Recorder recorder;
        Enumerate(recorder, test.face, test.charset);
        ASSERT_EQ(recorder.entries.size(), test.entries);
        for (const Reported& entry : recorder.entries) EXPECT_EQ(entry.face, test.reportedFace);
    }

    Recorder japanese;
    Enumerate(japanese, u"", SHIFTJIS_CHARSET);
    std::set<std::u16string> faces;
    for (const Reported& entry : japanese.entries) {
        EXPECT_EQ(entry.charset, SHIFTJIS_CHARSET);
        faces.insert(entry.face);
    }
    EXPECT_EQ(faces, (std::set<std::u16string>{u"IPAGothic", u"IPAPGothic"}));
}

TEST_F(Enumeration, StopsWhenTheCallbackReturnsZeroAndReturnsItsLastValue) {
    Recorder stopping;
    stopping.stopAfter = 2;
    EXPECT_EQ(Enumerate(stopping), 0);
    EXPECT_EQ(stopping.entries.size(), 3u);

    Recorder answering;
    answering.answer = 7;
    EXPECT_EQ(Enumerate(answering), 7);
    EXPECT_GT(answering.entries.size(), 3u);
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
