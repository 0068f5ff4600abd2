// EnumFontFamiliesExW over the pinned fonts (Liberation, IPA gothics).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "text_test_support.h"

namespace pvw::text::test {
namespace {

struct Reported {
    std::u16string face;
    std::u16string fullName;
    std::u16string style;
    std::u16string script;
    BYTE charset;
    DWORD fontType;
    NEWTEXTMETRICEXW metrics;
};

struct Recorder {
    std::vector<Reported> entries;
    int answer = 1;
    int stopAfter = -1;  // return 0 from this call on (0-based), or never
};

int CALLBACK Record(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                    LPARAM value) {
    auto* recorder = reinterpret_cast<Recorder*>(value);
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    recorder->entries.push_back({full->elfLogFont.lfFaceName, full->elfFullName, full->elfStyle,
                                 full->elfScript, full->elfLogFont.lfCharSet, fontType,
                                 *reinterpret_cast<const NEWTEXTMETRICEXW*>(metrics)});
    if (recorder->stopAfter >= 0 &&
        static_cast<int>(recorder->entries.size()) > recorder->stopAfter) {
        return 0;
    }
    return recorder->answer;
}

class Enumeration : public ::testing::Test {
  protected:
    void SetUp() override {
        screen_ = GetDC(nullptr);
        ASSERT_NE(screen_, nullptr);
    }
    void TearDown() override { ReleaseDC(nullptr, screen_); }

    int Enumerate(Recorder& recorder, const std::u16string& face = u"",
                  BYTE charset = DEFAULT_CHARSET) {
        LOGFONTW request = Request(face, 0, charset);
        return EnumFontFamiliesExW(screen_, &request, Record, reinterpret_cast<LPARAM>(&recorder),
                                   0);
    }

    std::map<std::u16string, std::set<BYTE>> CharsetsByFace(const Recorder& recorder) {
        std::map<std::u16string, std::set<BYTE>> result;
        for (const Reported& entry : recorder.entries) result[entry.face].insert(entry.charset);
        return result;
    }

    HDC screen_ = nullptr;
};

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

// A copy of Liberation Sans whose names say "Pvwinstall Sans": a family the pinned set lacks.
std::string RenamedFont() {
    std::ifstream in(PVW_LIBERATION_DIR "/LiberationSans-Regular.ttf", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) {
        return static_cast<size_t>((static_cast<unsigned char>(data[at]) << 8) |
                                   static_cast<unsigned char>(data[at + 1]));
    };
    auto u32 = [&](size_t at) { return (u16(at) << 16) | u16(at + 2); };
    const std::string from = "Liberation";
    const std::string to = "Pvwinstall";
    for (size_t table = 0; table < u16(4); ++table) {
        const size_t record = 12 + 16 * table;
        if (data.compare(record, 4, "name") != 0) continue;
        const size_t name = u32(record + 8);
        const size_t strings = name + u16(name + 4);
        for (size_t i = 0; i < u16(name + 2); ++i) {
            const size_t entry = name + 6 + 12 * i;
            const size_t begin = strings + u16(entry + 10);
            const size_t end = begin + u16(entry + 8);
            const bool wide = u16(entry) != 1;  // Macintosh names are 8-bit
            const size_t step = wide ? 2 : 1;
            for (size_t at = begin; at + from.size() * step <= end; at += step) {
                bool match = true;
                for (size_t c = 0; c < from.size() && match; ++c) {
                    match = data[at + c * step + step - 1] == from[c] &&
                            (!wide || data[at + c * 2] == 0);
                }
                if (!match) continue;
                for (size_t c = 0; c < to.size(); ++c) data[at + c * step + step - 1] = to[c];
            }
        }
    }
    return data;
}

// The pinned configuration plus a folder of this test's own, so that the font it installs is seen
// by no other test running meanwhile.
class PrivateFontFolder {
  public:
    PrivateFontFolder() {
        char name[] = "/tmp/pvw-text-fonts-XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        root_ = name;
        folder_ = root_ + "/fonts";
        mkdir(folder_.c_str(), 0755);
        const char* pinned = std::getenv("FONTCONFIG_FILE");
        pinned_ = pinned == nullptr ? "" : pinned;
        std::ofstream conf(root_ + "/fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        if (!pinned_.empty()) conf << "  <include>" << pinned_ << "</include>\n";
        conf << "  <dir>" << folder_ << "</dir>\n  <cachedir>" << root_
             << "/cache</cachedir>\n</fontconfig>\n";
        conf.close();
        setenv("FONTCONFIG_FILE", (root_ + "/fonts.conf").c_str(), 1);
    }
    ~PrivateFontFolder() {
        if (root_.empty()) return;
        setenv("FONTCONFIG_FILE", pinned_.c_str(), 1);
        std::filesystem::remove_all(root_);
    }
    PrivateFontFolder(const PrivateFontFolder&) = delete;
    PrivateFontFolder& operator=(const PrivateFontFolder&) = delete;

    bool valid() const { return !root_.empty(); }
    const std::string& folder() const { return folder_; }

  private:
    std::string root_;
    std::string folder_;
    std::string pinned_;
};

TEST_F(Enumeration, SeesAFontInstalledOrRemovedBetweenTwoEnumerations) {
    PrivateFontFolder fonts;
    ASSERT_TRUE(fonts.valid());
    const std::string installed = fonts.folder() + "/PvwinstallSans.ttf";
    auto installedFaces = [&] {
        Recorder recorder;
        Enumerate(recorder, u"", ANSI_CHARSET);
        EXPECT_TRUE(CharsetsByFace(recorder).contains(u"Liberation Sans"));
        return CharsetsByFace(recorder).contains(u"Pvwinstall Sans");
    };
    EXPECT_FALSE(installedFaces());

    {
        // Written aside and renamed in, so that no scan sees half a file.
        const std::string partial = fonts.folder() + "/.PvwinstallSans.partial";
        std::ofstream out(partial, std::ios::binary);
        const std::string font = RenamedFont();
        out.write(font.data(), static_cast<std::streamsize>(font.size()));
        out.close();
        ASSERT_EQ(std::rename(partial.c_str(), installed.c_str()), 0);
    }
    EXPECT_TRUE(installedFaces());
    {
        Canvas canvas(8, 8);
        canvas.UseFont(Request(u"Pvwinstall Sans", -12));
        EXPECT_EQ(TextFace(canvas.dc()), u"Pvwinstall Sans");
    }

    std::remove(installed.c_str());
    EXPECT_FALSE(installedFaces());
}

}  // namespace
}  // namespace pvw::text::test
