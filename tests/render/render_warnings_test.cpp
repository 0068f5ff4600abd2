// pvw-render with the real plug-in, for settings the preview will not use as given: one warning
// line each, saying what is painted instead, with the picture exactly the plug-in's and exit
// status 0; --strict makes the same lines exit status 2 without a picture. Each warning's claim is
// held to what the plug-in really paints, so that the tool's reading of a setting cannot drift
// from the plug-in's; and the user's interface language and regional format reach both.
#include <gtest/gtest.h>
#include <pvw_locale.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "tests/render/render_test_support.h"
#include "tests/support/environment.h"
#include "tools/host/text_encoding.h"
#include "tools/render/rendering.h"

namespace pvw::render::test {
namespace {

const std::string kProgram = PVW_RENDER_PROGRAM;

host::Setting SettingOf(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    std::size_t offset = 0;
    return {host::Utf8ToUtf16(argument.substr(0, equals), offset).value(),
            host::Utf8ToUtf16(argument.substr(equals + 1), offset).value()};
}

std::vector<host::Setting> SettingsOf(const std::vector<std::string>& arguments) {
    std::vector<host::Setting> settings;
    for (const std::string& argument : arguments) settings.push_back(SettingOf(argument));
    return settings;
}

// This thread painting for a user of that locale name, as --locale makes pvw-render's.
class PaintingFor {
  public:
    explicit PaintingFor(const char* locale) {
        std::size_t offset = 0;
        const host::WideString name = host::Utf8ToUtf16(locale, offset).value();
        EXPECT_TRUE(PvwSetThreadUserLocale(PvwLanguageFromLocaleName(name.c_str()), 0)) << locale;
    }
    ~PaintingFor() { PvwSetThreadUserLocale(0, 0); }
    PaintingFor(const PaintingFor&) = delete;
    PaintingFor& operator=(const PaintingFor&) = delete;
};

class RenderWarningsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { library_ = new host::PluginLibrary(PVW_PLUGIN_PATH); }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }

    // What the plug-in paints with these settings at pvw-render's default size, painted here
    // through the host kit for the thread's user.
    static Picture Painted(const std::vector<host::Setting>& settings) {
        return PictureOf(*RenderPreview(*library_, {300, 200}, settings));
    }

    // The same for a user of that locale.
    static Picture Reference(const std::vector<std::string>& settings, const char* locale) {
        const PaintingFor user(locale);
        return Painted(SettingsOf(settings));
    }

    ScratchFolder folder;
    std::string output = folder.Path("out.png");
    static inline host::PluginLibrary* library_ = nullptr;
};

// What a warning says is painted instead, checked on the picture.
enum class Claim {
    None,       // no warning: nothing to check beyond the plug-in's picture
    Blank,      // no page: every pixel is the background's
    PureBlack,  // the number is inked in 0x000000, which no colour word gives
    SameAs,     // the picture of other settings
};

struct WarningCase {
    const char* name;
    std::vector<std::string> settings;  // before the common ones, so that they decide
    const char* locale;
    std::vector<const char*> warnings;  // a part of each line, in order; none: no warning
    Claim claim;
    std::vector<std::string> sameAs;  // for Claim::SameAs, also before the common ones
};

// A business card with the number dark and large, where whole pixels take the ink's colour.
const std::vector<std::string> kCommon = {
    "secretnumbering_number=0012345", "secretnumbering_density=dark", "secretnumbering_size=large"};

std::vector<std::string> With(std::vector<std::string> first) {
    first.insert(first.end(), kCommon.begin(), kCommon.end());
    return first;
}

const std::string kCard[] = {"documentsize_x=8500", "documentsize_y=5500"};

std::vector<std::string> Card(std::vector<std::string> first) {
    first.insert(first.end(), std::begin(kCard), std::end(kCard));
    return first;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TEST_F(RenderWarningsTest, WarnsOfEachSettingNotUsedAsGivenAndStrictFailsWithTheSameLines) {
    const WarningCase cases[] = {
        // Words the preview does not know.
        {"unknown colour",
         Card({"secretnumbering_color=purple"}),
         "en-US",
         {"secretnumbering_color 'purple' is not a colour word (black red green blue cyan "
          "magenta yellow): the number is drawn in pure black"},
         Claim::PureBlack,
         {}},
        {"colour in capitals",
         Card({"secretnumbering_color=Red"}),
         "en-US",
         {"secretnumbering_color 'Red'"},
         Claim::PureBlack,
         {}},
        {"a density word as a colour",
         Card({"secretnumbering_color=middle"}),
         "en-US",
         {"secretnumbering_color 'middle'"},
         Claim::PureBlack,
         {}},
        {"unknown density",
         Card({"secretnumbering_color=blue", "secretnumbering_density=Dark"}),
         "en-US",
         {"secretnumbering_density 'Dark' is not a density word"},
         Claim::PureBlack,
         {}},
        {"unknown size",
         Card({"secretnumbering_size=huge"}),
         "en-US",
         {"secretnumbering_size 'huge' is not a size word (small middle large): the number is "
          "drawn at the middle size"},
         Claim::SameAs,
         Card({"secretnumbering_size=middle"})},
        {"unknown orientation",
         Card({"orientation=Landscape"}),
         "en-US",
         {"orientation 'Landscape' is not an orientation word (portrait landscape): the sheet "
          "stays upright"},
         Claim::SameAs,
         Card({})},
        {"a control character is shown, not sent to the terminal",
         Card({"secretnumbering_color=red\x1b[0m"}),
         "en-US",
         {"'red\\x1b[0m'"},
         Claim::PureBlack,
         {}},
        // The sheet.
        {"landscape on the default sheet",
         {"orientation=landscape"},
         "en-US",
         {"orientation 'landscape' turns only a sheet whose documentsize_x and documentsize_y "
          "are both given: the default A3 sheet stays upright"},
         Claim::SameAs,
         {}},
        {"a width alone",
         {"documentsize_x=8500"},
         "en-US",
         {"documentsize_x is given without documentsize_y: the plug-in uses neither and shows "
          "the default upright A3 sheet"},
         Claim::SameAs,
         {}},
        {"a height alone, the width empty",
         {"documentsize_x=", "documentsize_y=5500"},
         "en-US",
         {"documentsize_y is given without documentsize_x"},
         Claim::SameAs,
         {}},
        {"a width alone, turned",
         {"documentsize_x=8500", "orientation=landscape"},
         "en-US",
         {"documentsize_x is given without documentsize_y", "orientation 'landscape' turns only"},
         Claim::SameAs,
         {}},
        {"not a number",
         {"documentsize_x=abc", "documentsize_y=5500"},
         "en-US",
         {"documentsize_x 'abc' is not a number as en-US writes it (decimals with '.'): it reads "
          "as 0; the sheet's width is 0 thousandths of an inch, so no page is drawn, only the "
          "background"},
         Claim::Blank,
         {}},
        {"only blanks",
         {"documentsize_x=8500", "documentsize_y=  "},
         "en-US",
         {"documentsize_y '  ' is not a number as en-US writes it (decimals with '.'): it reads as "
          "0; the sheet's height is 0 thousandths of an inch, so no page is drawn"},
         Claim::Blank,
         {}},
        {"zero",
         {"documentsize_x=0", "documentsize_y=5500"},
         "en-US",
         {"documentsize_x '0': the sheet's width is 0 thousandths of an inch, so no page is "
          "drawn"},
         Claim::Blank,
         {}},
        {"one hundredth rounds to no inch",
         {"documentsize_x=8500", "documentsize_y=1"},
         "en-US",
         {"documentsize_y '1': the sheet's height is 0 thousandths of an inch"},
         Claim::Blank,
         {}},
        {"a negative hundredth rounds to no inch too",
         {"documentsize_x=-1", "documentsize_y=5500"},
         "en-US",
         {"documentsize_x '-1': the sheet's width is 0 thousandths"},
         Claim::Blank,
         {}},
        {"negative",
         {"documentsize_x=-8500", "documentsize_y=5500"},
         "en-US",
         {"documentsize_x '-8500': the sheet's width is -3346 thousandths of an inch: the page "
          "keeps the sheet's proportions, but its numbering is misplaced, missing or far too "
          "small"},
         Claim::None,
         {}},
        {"a unit after the number",
         {"documentsize_x=8500mm", "documentsize_y=5500"},
         "en-US",
         {"documentsize_x '8500mm' is not a number as en-US writes it (decimals with '.'): it "
          "reads as 8500"},
         Claim::SameAs,
         Card({})},
        {"a comma where the point is the separator",
         {"documentsize_x=8500", "documentsize_y=5,5e3"},
         "en-US",
         {"documentsize_y '5,5e3' is not a number as en-US writes it (decimals with '.'): it "
          "reads as 5"},
         Claim::SameAs,
         {"documentsize_x=8500", "documentsize_y=5"}},
        {"a point where the comma is the separator",
         {"documentsize_x=8500.4", "documentsize_y=5500"},
         "de-DE",
         {"documentsize_x '8500.4' is not a number as de-DE writes it (decimals with ','): it "
          "reads as 8500"},
         Claim::SameAs,
         Card({})},
        {"grouping and a decimal comma",
         {"documentsize_x=1.234,5", "documentsize_y=5500"},
         "de-DE",
         {"documentsize_x '1.234,5' is not a number as de-DE writes it (decimals with ','): it "
          "reads as 1; the sheet's width is 0"},
         Claim::Blank,
         {}},
        {"past the 32-bit range",
         {"documentsize_x=8500", "documentsize_y=1e12"},
         "en-US",
         {"documentsize_y '1e12' is past the largest size the plug-in reads: it reads as "
          "2147483647"},
         Claim::SameAs,
         {"documentsize_x=8500", "documentsize_y=2147483647"}},
        // The first of a key is the one the plug-in keeps.
        {"a good word first, a bad one after",
         Card({"secretnumbering_color=red", "secretnumbering_color=purple"}),
         "en-US",
         {},
         Claim::None,
         {}},
        {"a bad word first, a good one after",
         Card({"secretnumbering_color=purple", "secretnumbering_color=red"}),
         "en-US",
         {"secretnumbering_color 'purple'"},
         Claim::PureBlack,
         {}},
        // Values used as given.
        {"every word",
         Card({"secretnumbering_color=magenta", "secretnumbering_size=small",
               "orientation=landscape"}),
         "en-US",
         {},
         Claim::None,
         {}},
        {"portrait",
         Card({"orientation=portrait", "secretnumbering_density=light"}),
         "en-US",
         {},
         Claim::None,
         {}},
        {"empty words are the defaults",
         Card({"secretnumbering_color=", "secretnumbering_size=", "orientation="}),
         "en-US",
         {},
         Claim::None,
         {}},
        {"keys the preview does not read",
         Card({"Secretnumbering_color=purple", "x=y"}),
         "en-US",
         {},
         Claim::None,
         {}},
        {"a decimal comma in German",
         {"documentsize_x=8500,5", "documentsize_y=5,5e3"},
         "de-DE",
         {},
         Claim::SameAs,
         {"documentsize_x=8501", "documentsize_y=5500"}},
        {"a decimal point in English",
         {"documentsize_x=8500.5", "documentsize_y=5500.0"},
         "en-US",
         {},
         Claim::SameAs,
         {"documentsize_x=8501", "documentsize_y=5500"}},
        {"signs, blanks and exponents",
         {"documentsize_x= +85e2 ", "documentsize_y=.55e4"},
         "en-US",
         {},
         Claim::SameAs,
         Card({})},
        {"the smallest size that draws a page",
         {"documentsize_x=2", "documentsize_y=5500"},
         "en-US",
         {},
         Claim::None,
         {}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> settings = With(c.settings);
        std::vector<std::string> arguments = {"--output", output, "--locale", c.locale};
        arguments.insert(arguments.end(), settings.begin(), settings.end());

        std::remove(output.c_str());
        const RunResult result = RunProgram(kProgram, arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        const std::vector<std::string> lines = Lines(result.standardError);
        ASSERT_EQ(lines.size(), c.warnings.size()) << result.standardError;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("pvw-render: warning: ", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find(c.warnings[i]), std::string::npos) << lines[i];
        }

        Picture picture;
        ASSERT_TRUE(ReadPng(output, picture));
        EXPECT_TRUE(SamePicture(picture, Reference(settings, c.locale)))
            << "the picture must be the plug-in's, whatever the warnings";
        switch (c.claim) {
            case Claim::None:
                break;
            case Claim::Blank:
                EXPECT_EQ(std::count(picture.pixels.begin(), picture.pixels.end(), 0xFEFEFEu),
                          static_cast<long>(picture.pixels.size()));
                break;
            case Claim::PureBlack:
                EXPECT_NE(std::count(picture.pixels.begin(), picture.pixels.end(), 0u), 0);
                break;
            case Claim::SameAs:
                EXPECT_TRUE(SamePicture(picture, Reference(With(c.sameAs), c.locale)));
                break;
        }

        std::remove(output.c_str());
        arguments.insert(arguments.begin(), "--strict");
        const RunResult strict = RunProgram(kProgram, arguments);
        EXPECT_EQ(strict.exitStatus, c.warnings.empty() ? 0 : 2);
        EXPECT_EQ(strict.standardError, result.standardError);
        EXPECT_EQ(Exists(output), c.warnings.empty()) << "a strict run that warned wrote a picture";
    }
}

// The table's pure black is no colour word's: the word black is drawn a step lighter.
TEST_F(RenderWarningsTest, TheWordBlackIsNotPureBlack) {
    const Picture black = Reference(With(Card({"secretnumbering_color=black"})), "en-US");
    EXPECT_EQ(std::count(black.pixels.begin(), black.pixels.end(), 0u), 0);
    EXPECT_NE(std::count(black.pixels.begin(), black.pixels.end(), 0x010101u), 0);
}

// A number text is drawn up to the length the public header names, and no pair of surrogates is
// parted at the cut. Too long for a command line, the texts come in a settings file.
TEST_F(RenderWarningsTest, WarnsOfANumberTextLongerThanIsDrawn) {
    const std::size_t limit = PVW_NUMBER_DRAWN_LENGTH;
    struct Case {
        const char* name;
        std::string number;
        const char* warning;  // null: none
        std::size_t drawn;
    };
    const Case cases[] = {
        {"as long as is drawn", std::string(limit, '7'), nullptr, limit},
        {"one longer", std::string(limit + 1, '7'),
         "secretnumbering_number is 1048577 UTF-16 code units long: only the first 1048576 are "
         "drawn",
         limit},
        // U+1F600 is two code units, the first of them the last unit the plug-in would draw.
        {"a pair across the cut", std::string(limit - 1, '7') + "\xF0\x9F\x98\x80",
         "only the first 1048575 are drawn", limit - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.Path("settings.txt");
        WriteFile(file, "secretnumbering_number=" + c.number + "\n");
        const RunResult result = RunProgram(kProgram, {"--output", output, "--settings", file});
        EXPECT_EQ(result.exitStatus, 0);
        if (c.warning == nullptr) {
            EXPECT_EQ(result.standardError, "");
        } else {
            EXPECT_EQ(Lines(result.standardError).size(), 1u) << result.standardError;
            EXPECT_NE(result.standardError.find(c.warning), std::string::npos)
                << result.standardError;
        }
        Picture picture;
        ASSERT_TRUE(ReadPng(output, picture));
        std::size_t offset = 0;
        const host::WideString number = host::Utf8ToUtf16(c.number, offset).value();
        const std::vector<host::Setting> drawn = {
            {u"secretnumbering_number", number.substr(0, c.drawn)}};
        EXPECT_TRUE(SamePicture(picture, Painted(drawn))) << "the text the warning says is drawn";
    }
}

// A gallery paints its own words in place of its keys' settings: those are not warned of, the
// others are.
TEST_F(RenderWarningsTest, AGalleryWarnsOfTheSettingsItsCellsArePaintedWith) {
    const RunResult colour =
        RunProgram(kProgram, {"--output", output, "--gallery", "colour", "--image", "60x40",
                              "secretnumbering_color=purple", "secretnumbering_size=huge"});
    EXPECT_EQ(colour.exitStatus, 0);
    ASSERT_EQ(Lines(colour.standardError).size(), 1u) << colour.standardError;
    EXPECT_NE(colour.standardError.find("secretnumbering_size 'huge'"), std::string::npos);

    const RunResult all = RunProgram(
        kProgram, {"--strict", "--output", output, "--gallery", "all", "--image", "60x40",
                   "secretnumbering_color=purple", "secretnumbering_density=thick"});
    EXPECT_EQ(all.exitStatus, 0) << all.standardError;
    EXPECT_EQ(all.standardError, "");
}

// The user pvw-render paints for: the interface language chooses the number's face, the regional
// format the decimal separator, and each only what it names.
TEST_F(RenderWarningsTest, PaintsForTheUserInterfaceLanguageAndLocaleGiven) {
    const std::vector<std::string> card = With(Card({}));
    Picture english;
    Picture japanese;
    {
        // What the layer paints for a user of this machine whose language is Japanese.
        test_support::ScopedEnvironment language("LANGUAGE", "ja_JP");
        japanese = Painted(SettingsOf(card));
    }
    english = Painted(SettingsOf(card));
    ASSERT_FALSE(SamePicture(english, japanese)) << "the interface language must show";

    const auto paint = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--output", output});
        arguments.insert(arguments.end(), card.begin(), card.end());
        const RunResult result = RunProgram(kProgram, arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardError, "");
        Picture picture;
        EXPECT_TRUE(ReadPng(output, picture));
        return picture;
    };
    EXPECT_TRUE(SamePicture(paint({"--ui-language", "ja-JP"}), japanese));
    EXPECT_TRUE(SamePicture(paint({"--ui-language=ja-jp", "--locale", "en-US"}), japanese));
    EXPECT_TRUE(SamePicture(paint({"--locale", "ja-JP"}), english))
        << "the regional format does not choose the face";
    EXPECT_TRUE(SamePicture(paint({"--ui-language", "en-US"}), english));

    // 5,5e3 is 5500 with a decimal comma, and 5 without one.
    const std::vector<std::string> comma = {"documentsize_y=5,5e3"};
    EXPECT_TRUE(SamePicture(paint({"--locale", "de-DE", comma[0]}), english));
    EXPECT_TRUE(
        SamePicture(paint({"--locale", "fr-FR", "--ui-language", "ja-JP", comma[0]}), japanese));
}

TEST_F(RenderWarningsTest, RefusesALocaleItCannotPaintFor) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--locale", "xx-YY"}, {"--ui-language", "de_DE"}, {"--locale="}, {"--ui-language"}}) {
        SCOPED_TRACE(arguments[0]);
        std::vector<std::string> all = {"--output", output};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const RunResult result = RunProgram(kProgram, all);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(Lines(result.standardError).size(), 1u) << result.standardError;
        EXPECT_EQ(result.standardError.rfind("pvw-render: ", 0), 0u);
        EXPECT_FALSE(Exists(output));
    }
}

}  // namespace
}  // namespace pvw::render::test
