// A face installed more than once (two releases of a font, one file in two folders: the same
// family, style and full name in two files) is realized and enumerated from one file, the one a
// real GDI keeps: the highest font revision of the head table, and of equal revisions the first
// loaded. The fixture's two folders load in order (on Linux through a font configuration, on
// Windows as private fonts added folder after folder); each file draws its digits as a box of an
// advance of its own, so that measuring or drawing a digit tells the files apart.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "enumeration_recorder.h"
#include "tests/support/windows_differences.h"
#ifndef _WIN32
#include "tests/fonts/fixture_fonts.h"
#endif

namespace pvw::text::test {
namespace {

// The fixture fonts installed for a test's scope.
class InstalledTwice {
  public:
    InstalledTwice() {
#ifdef _WIN32
        // As fontconfig loads them: folder by folder, the files of a folder by name.
        for (const char* folder : {PVW_DUPLICATE_FONT_FIRST, PVW_DUPLICATE_FONT_SECOND}) {
            const std::wstring path = L"Z:" + std::wstring(folder, folder + std::strlen(folder));
            std::vector<std::wstring> names;
            WIN32_FIND_DATAW found{};
            HANDLE search = FindFirstFileW((path + L"/*.ttf").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                names.push_back(found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
            std::sort(names.begin(), names.end());
            for (const std::wstring& name : names) {
                files_.push_back(path + L"/" + name);
                added_ += AddFontResourceExW(files_.back().c_str(), FR_PRIVATE, nullptr);
            }
        }
#endif
    }
    ~InstalledTwice() {
#ifdef _WIN32
        for (const std::wstring& file : files_) {
            RemoveFontResourceExW(file.c_str(), FR_PRIVATE, nullptr);
        }
#endif
    }
    InstalledTwice(const InstalledTwice&) = delete;
    InstalledTwice& operator=(const InstalledTwice&) = delete;

    // Every file of both folders is installed.
    bool ready() const {
#ifdef _WIN32
        return !files_.empty() && added_ == static_cast<int>(files_.size());
#else
        return true;
#endif
    }

  private:
#ifdef _WIN32
    int added_ = 0;
    std::vector<std::wstring> files_;
#else
    test_fonts::FixtureFonts fonts_{PVW_DUPLICATE_FONTCONFIG};
#endif
};

// The faces of the fixture's families after the copies are put aside, and the digit advance, in
// ems, of the file each must come from. A request for the family and weight realizes the face
// unless another face of the family answers it first.
struct Face {
    const char16_t* family;
    const char16_t* fullName;
    LONG weight;
    double advance;
    bool realized;
    const char* why;
};
const Face kFaces[] = {
    {u"Revision Fixture", u"Revision Fixture", FW_NORMAL, 1.0, true,
     "the higher revision wins, though the other copy loads first, is the newer file and has "
     "the higher version string; it takes the place of that copy, before a face of the same "
     "style loaded between the two"},
    {u"Revision Fixture", u"Revision Fixture Alternate", FW_NORMAL, 3.0, false,
     "a face of the same style under another full name is a face of its own"},
    {u"Revision Fixture", u"Revision Fixture Bold", FW_BOLD, 1.5, true,
     "a style only the older release has stays: one face is displaced, not the family"},
    {u"Reissued Fixture", u"Reissued Fixture", FW_NORMAL, 2.25, true,
     "the higher revision wins, though the other copy loads last, is the newer file and has the "
     "higher version string"},
    {u"Tie Fixture", u"Tie Fixture", FW_NORMAL, 1.25, true, "of equal revisions, the first loaded"},
    {u"Tie Fixture", u"Tie Fixture Other", FW_NORMAL, 2.75, false,
     "a face of the same style under another full name is a face of its own, listed beside the "
     "first; of the two, a request gets the one loaded first, whatever their revisions"},
    {u"Unsigned Revision Fixture", u"Unsigned Revision Fixture", FW_NORMAL, 2.0, true,
     "the revision is compared as the unsigned number of the head table"},
};

constexpr LONG kEm = 40;           // pixels: lfHeight -40 sizes the em to 40
constexpr int kDesignEm = 2048;    // the fixture's units per em
constexpr double kBoxInset = 0.1;  // the digit box stands a tenth of an em in from each side

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string Describe(const Face& face) { return Narrow(face.fullName) + ": " + face.why; }

UINT DesignAdvance(const Face& face) {
    return static_cast<UINT>(std::lround(face.advance * kDesignEm));
}

// Realizes the request and measures and draws a digit: the advance and the box of that file.
void ExpectRealizedFrom(const LOGFONTW& request, const char16_t* family, double advance) {
    Canvas canvas(4 * kEm, 2 * kEm);
    canvas.UseFont(request);
    ASSERT_EQ(TextFace(canvas.dc()), family);

    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), u"0", 1, &extent));
    EXPECT_EQ(extent.cx, std::lround(advance * kEm));

    // The box drawn: its right edge, on the row halfway up it.
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &metrics));
    ASSERT_TRUE(TextOutW(canvas.dc(), 0, 0, u"0", 1));
    const int row = metrics.tmAscent - std::lround(0.35 * kEm);
    int right = -1;
    for (int x = 0; x < canvas.width(); ++x) {
        if (canvas.At(x, row) != Canvas::kWhite) right = x;
    }
    EXPECT_NEAR(right + 1, (advance - kBoxInset) * kEm, 1.0);
}

TEST(DuplicateFonts, RealizeTheFileARealGdiKeeps) {
    InstalledTwice fonts;
    ASSERT_TRUE(fonts.ready());
    for (const Face& face : kFaces) {
        if (!face.realized) continue;
        SCOPED_TRACE(Describe(face));
        LOGFONTW request = Request(face.family, -kEm, ANSI_CHARSET);
        request.lfWeight = face.weight;
        ExpectRealizedFrom(request, face.family, face.advance);
    }
}

TEST(DuplicateFonts, AFaceFontconfigMatchesToACopyPutAsideRealizesTheCopyKept) {
    PVW_SKIP_ON_WINDOWS("fontconfig's matcher, asked for a face no family has, is the layer's own");
    InstalledTwice fonts;
    // The fixture's configuration makes "Revision Alias" a name of Unsigned Revision Fixture, which
    // fontconfig matches to the copy of the lower revision.
    ExpectRealizedFrom(Request(u"Revision Alias", -kEm, ANSI_CHARSET), u"Unsigned Revision Fixture",
                       2.0);
}

TEST_F(Enumeration, OfAFamilyInstalledTwiceListsEachFaceOnceFromTheFileKept) {
    InstalledTwice fonts;
    ASSERT_TRUE(fonts.ready());
    Recorder all;
    Enumerate(all, u"", ANSI_CHARSET);
    for (const Face& face : kFaces) {
        SCOPED_TRACE(Describe(face));
        // The family's styles: every face of it once, each with the design of its own file.
        Recorder styles;
        Enumerate(styles, face.family, ANSI_CHARSET);
        const size_t faces = std::count_if(
            std::begin(kFaces), std::end(kFaces),
            [&](const Face& other) { return std::u16string(other.family) == face.family; });
        EXPECT_EQ(styles.entries.size(), faces);
        std::vector<const Reported*> listed;
        for (const Reported& entry : styles.entries) {
            if (entry.fullName == face.fullName) listed.push_back(&entry);
        }
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed.front()->face, face.family);
        EXPECT_EQ(listed.front()->logFont.lfWeight, face.weight);
        EXPECT_EQ(listed.front()->metrics.ntmTm.ntmAvgWidth, DesignAdvance(face));

        // Every family once, with the face a request for its regular weight realizes.
        if (face.weight != FW_NORMAL || !face.realized) continue;
        std::vector<const Reported*> family;
        for (const Reported& entry : all.entries) {
            if (entry.face == face.family) family.push_back(&entry);
        }
        ASSERT_EQ(family.size(), 1u);
        EXPECT_EQ(family.front()->metrics.ntmTm.ntmAvgWidth, DesignAdvance(face));
    }
}

}  // namespace
}  // namespace pvw::text::test
