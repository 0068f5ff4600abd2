// pvw-render run as a program, the way scripts and people use it: exit statuses and one-line
// messages for every kind of failure, the PNG it writes, the list the plug-in receives, zoom and
// galleries. Most tests load a stand-in plug-in whose fill colour names the words it was given
// (fixture_plugin.cpp), so that they hold whatever state the real preview is in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/render/render_test_support.h"

namespace pvw::render::test {
namespace {

const std::string kProgram = PVW_RENDER_PROGRAM;
const std::string kFixture = PVW_FIXTURE_PLUGIN;
const std::string kFixtureWithoutRelease = PVW_FIXTURE_PLUGIN_WITHOUT_RELEASE;

// The order of each list matters twice: Position turns a word's place into a colour channel, and
// the gallery test expects columns and rows in the same order.
const std::vector<std::string> kColours = {"black", "red",     "green", "blue",
                                           "cyan",  "magenta", "yellow"};
const std::vector<std::string> kDensities = {"light", "middle", "littledark", "dark"};
const std::vector<std::string> kSizes = {"small", "middle", "large"};

// Places count from 1 so that 0 is left for a word not in the list. An absent setting, given as
// "", then adds nothing to its channel, while "littledark" gives 3.
int Position(const std::vector<std::string>& words, const std::string& word) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == word) return static_cast<int>(i) + 1;
    }
    return 0;
}

// The colour the stand-in plug-in fills with for these words ("" for an absent setting).
uint32_t FixtureColour(const std::string& colour, const std::string& density,
                       const std::string& size) {
    // The largest values are 20 × 7 = 140, 40 × 4 = 160 and 60 × 3 = 180, so each channel stays
    // within 8 bits and cannot spill into its neighbour. Red, dark and large give 40, 160, 180,
    // which is 0x28A0B4. Magenta, littledark and middle give 120 three times, a grey that
    // ColouredRegions would skip; the gallery test keeps clear of it through the settings it
    // fixes.
    const uint32_t red = 20 * Position(kColours, colour);
    const uint32_t green = 40 * Position(kDensities, density);
    const uint32_t blue = 60 * Position(kSizes, size);
    return (red << 16) | (green << 8) | blue;
}

// Equal channels make a grey, so black, white and every shade between them count, including the
// softened edges of label text.
bool IsGrey(uint32_t pixel) {
    return (pixel >> 16) == ((pixel >> 8) & 0xFF) && ((pixel >> 8) & 0xFF) == (pixel & 0xFF);
}

// The bounds start inside out, so the first pixel merged by min and max sets all four. With right
// and bottom exclusive, right - left is the width directly.
struct Region {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom exclusive
    long long count = 0;
};

// The bounding box and pixel count of every colour that is not a grey: the cells a stand-in
// plug-in painted, apart from the white background and the black-on-white labels.
std::map<uint32_t, Region> ColouredRegions(const Picture& picture) {
    std::map<uint32_t, Region> regions;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.At(x, y);
            if (IsGrey(pixel)) continue;
            // The first pixel of a colour creates its entry with the inside-out bounds. Cells of
            // equal colour would share one entry, so counting cells by regions works only while
            // their colours differ.
            Region& region = regions[pixel];
            region.left = std::min(region.left, x);
            region.top = std::min(region.top, y);
            region.right = std::max(region.right, x + 1);
            region.bottom = std::max(region.bottom, y + 1);
            ++region.count;
        }
    }
    return regions;
}

// The rectangle is clipped to the picture, because At does not check its coordinates; an empty
// rectangle gives false. Coloured cells are ignored, and the limit of 128 leaves out pale greys,
// so 0x7F7F7F counts as ink and 0x808080 does not.
bool HasDarkPixel(const Picture& picture, int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, picture.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, picture.width); ++x) {
            const uint32_t pixel = picture.At(x, y);
            if (IsGrey(pixel) && (pixel & 0xFF) < 128) return true;
        }
    }
    return false;
}

// GoogleTest builds a new fixture object for each test, so no test sees another's output file.
// folder must stay declared before output, whose initializer uses it.
class RenderToolTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
    std::string output = folder.Path("out.png");
};

// The arguments leave out --output, which the loop adds, and messagePart may stand anywhere in the
// error line.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    const char* messagePart;
};

TEST_F(RenderToolTest, EachFailureGivesOneLineAndItsExitStatusAndWritesNothing) {
    // This file exists but is no library, which makes its case differ from the one whose plug-in
    // path is absent.
    WriteFile(folder.Path("not-a-library.so"), "plain text\n");
    // Status 2 stands for bad arguments, 3 for a plug-in that cannot be used and 4 for one that
    // paints nothing. The two "at most" cases pass a size that is acceptable alone and too large
    // once multiplied: 9000 × 2 = 18000 for the zoom, and seven colour columns of 3000 = 21000 for
    // the gallery, against the 16384 named for a plain width.
    const FailureCase cases[] = {
        {"zero width", {"--image", "0x200"}, 2, "width"},
        {"negative height", {"--image", "300x-2"}, 2, "malformed image size"},
        {"overflowing width", {"--image", "99999999999999999999x2"}, 2, "width"},
        {"absurd width", {"--image", "20000x10"}, 2, "16384"},
        {"non-numeric size", {"--image", "widexhigh"}, 2, "malformed image size"},
        {"setting without '='", {"secretnumbering_number"}, 2, "no '='"},
        {"overlong UTF-8", {"secretnumbering_number=\xC0\xAF"}, 2, "invalid UTF-8"},
        {"surrogate in UTF-8", {"k\xED\xA0\x80=v"}, 2, "invalid UTF-8"},
        {"unknown option", {"--colour=red"}, 2, "unknown option"},
        {"zoom too large",
         {"--plugin", kFixture, "--image", "9000x10", "--zoom", "2"},
         2,
         "at most"},
        {"gallery too large",
         {"--plugin", kFixture, "--gallery", "all", "--image", "3000x10"},
         2,
         "at most"},
        {"missing plug-in", {"--plugin", folder.Path("absent.so")}, 3, "cannot load plug-in"},
        {"not a library", {"--plugin", folder.Path("not-a-library.so")}, 3, "cannot load plug-in"},
        {"missing export",
         {"--plugin", kFixtureWithoutRelease},
         3,
         "lacks the export PVW_ReleaseObject"},
        {"nothing painted", {"--plugin", kFixture, "fixture_result=0"}, 4, "returned 0"},
        {"nothing painted in a gallery",
         {"--plugin", kFixture, "--gallery", "size", "fixture_result=0"},
         4,
         "returned 0"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        // All cases share one output path. That works because each must leave it absent; a picture
        // written by one case would also fail the ones after it.
        arguments.insert(arguments.begin(), {"--output", output});
        const RunResult result = RunProgram(kProgram, arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(result.standardError.rfind("pvw-render: ", 0), 0u) << result.standardError;
        EXPECT_NE(result.standardError.find(c.messagePart), std::string::npos)
            << result.standardError;
        // For an empty text, find gives npos and size() - 1 wraps round to the same value, so the
        // comparison below would pass without this stop.
        ASSERT_FALSE(result.standardError.empty());
        EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1)
            << "more than one line: " << result.standardError;
        EXPECT_TRUE(result.standardOutput.empty());
        EXPECT_FALSE(Exists(output));
    }
}

// The parent folder is never created, so opening the file must fail although the plug-in and the
// arguments are good. This is the one test of status 5.
TEST_F(RenderToolTest, AnOutputThatCannotBeWrittenIsReported) {
    const std::string unwritable = folder.Path("no-such-folder/out.png");
    const RunResult result = RunProgram(kProgram, {"--plugin", kFixture, "--output", unwritable});
    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(result.standardError.rfind("pvw-render: cannot write " + unwritable, 0), 0u)
        << result.standardError;
}

TEST_F(RenderToolTest, WritesTheHostBitmapAsAnRgbPngOfTheRequestedSize) {
    const RunResult result =
        RunProgram(kProgram, {"--plugin", kFixture, "--image", "37x23", "--output", output,
                              "secretnumbering_color=red", "secretnumbering_density=dark",
                              "secretnumbering_size=large"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    Picture picture;
    ASSERT_TRUE(ReadPng(output, picture));
    EXPECT_EQ(picture.width, 37);
    EXPECT_EQ(picture.height, 23);
    // Red, green and blue all differ, so a swap of the DIB's blue-green-red order would show.
    const uint32_t expected = FixtureColour("red", "dark", "large");
    // The first, last and middle pixels must all be 0x28A0B4. A uniform fill cannot show rows
    // written upside down; the marked corner in the zoom test does that.
    EXPECT_EQ(picture.At(0, 0), expected);
    EXPECT_EQ(picture.At(36, 22), expected);
    EXPECT_EQ(picture.At(18, 11), expected);
}

TEST_F(RenderToolTest, ZoomRepeatsEachPixelNTimesInBothDirections) {
    const RunResult result =
        RunProgram(kProgram, {"--plugin", kFixture, "--image", "5x3", "--zoom", "4", "--output",
                              output, "fixture_mark=1", "secretnumbering_color=blue"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    Picture picture;
    ASSERT_TRUE(ReadPng(output, picture));
    // A wrong size must end the test here, since the loop reads up to (19, 11) through At, which
    // has no bounds check.
    ASSERT_EQ(picture.width, 20);
    ASSERT_EQ(picture.height, 12);
    const uint32_t fill = FixtureColour("blue", "", "");
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            // The one white source pixel at (0, 0) becomes the 4 × 4 block in the corner.
            EXPECT_EQ(picture.At(x, y), x < 4 && y < 4 ? 0xFFFFFFu : fill) << x << "," << y;
        }
    }
}

TEST_F(RenderToolTest, WritesToStandardOutputForADash) {
    const RunResult result = RunProgram(kProgram, {"--plugin", kFixture, "--output", "-"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // The signature holds a carriage return, line feeds and a control character, so any text
    // translation of the stream would show here.
    EXPECT_EQ(result.standardOutput.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
}

TEST_F(RenderToolTest, HandsTheSettingsOverInTheirOrderAsUtf16) {
    const std::string log = folder.Path("log.txt");
    // The child process inherits this variable. Both runs log to the same file, and the expected
    // text holds both lists, one after the other.
    setenv("PVW_FIXTURE_LOG", log.c_str(), 1);
    // The comment line and the blank line must add no setting, and the carriage return must not
    // end up in the value of b.
    WriteFile(folder.Path("settings.txt"), "# comment\r\nb=\xE2\x82\xAC\r\n\r\n");
    const RunResult result =
        RunProgram(kProgram,
                   {"--plugin", kFixture, "--output", output, "z=1", "--settings",
                    folder.Path("settings.txt"), "--settings", "-", "a=\xF0\x9D\x84\x9E", "z=2"},
                   "c=\n");
    const RunResult defaults = RunProgram(kProgram, {"--plugin", kFixture, "--output", output});
    // The variable is cleared before the assertions, because a failing ASSERT returns at once and
    // would leave it set for later tests.
    unsetenv("PVW_FIXTURE_LOG");
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    ASSERT_EQ(defaults.exitStatus, 0) << defaults.standardError;
    // Both of "z" are passed: keeping the first is the plug-in's business, not the host's.
    EXPECT_EQ(ReadFile(log),
              "007a = 0031\n"
              "0062 = 20ac\n"
              "0063 =\n"
              "0061 = d834 dd1e\n"
              "007a = 0032\n"
              "end\n"
              // With no setting at all, the default list.
              "0073 0065 0063 0072 0065 0074 006e 0075 006d 0062 0065 0072 0069 006e 0067 005f "
              "006e 0075 006d 0062 0065 0072 = 0030 0030 0031 0032 0033 0034 0035\n"
              "end\n");
}

TEST_F(RenderToolTest, HelpGoesToStandardOutputAndSucceeds) {
    const RunResult result = RunProgram(kProgram, {"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput.rfind("Usage: pvw-render", 0), 0u);
    EXPECT_TRUE(result.standardError.empty());
}

// columnKey is the setting that varies across; the setting that varies down is not stored, as the
// test takes it to be the density.
struct GalleryCase {
    const char* kind;
    std::vector<std::string> columns;  // words across
    std::vector<std::string> rows;     // words down; empty: a single row
    const char* columnKey;
};

// Every cell of a gallery is one preview of the cell size, painted with its own words and the
// other settings from the arguments, in a grid whose columns and rows follow the words' order,
// with a label above each column and, for two axes, left of each row.
TEST_F(RenderToolTest, GalleryHasOneLabelledPreviewPerWordInOrder) {
    const GalleryCase cases[] = {
        {"colour", kColours, {}, "secretnumbering_color"},
        {"density", kDensities, {}, "secretnumbering_density"},
        {"size", kSizes, {}, "secretnumbering_size"},
        {"all", kColours, kDensities, "secretnumbering_color"},
    };
    // These must match the 40x30 passed to --image below.
    const int width = 40, height = 30;
    for (const GalleryCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // The gallery's own key must win over the same key among the arguments.
        const RunResult result = RunProgram(
            kProgram, {"--plugin", kFixture, "--gallery", c.kind, "--image", "40x30", "--output",
                       output, std::string(c.columnKey) + "=yellow", "secretnumbering_size=large",
                       "secretnumbering_density=dark", "secretnumbering_color=cyan"});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        Picture picture;
        ASSERT_TRUE(ReadPng(output, picture));
        const std::map<uint32_t, Region> regions = ColouredRegions(picture);
        const std::size_t rowCount = c.rows.empty() ? 1 : c.rows.size();
        // The expected counts are 7, 4, 3 and 28. A missing cell, a stray colour or two cells
        // painted alike would change them.
        EXPECT_EQ(regions.size(), c.columns.size() * rowCount);

        // Row 0 fills columnLeft and column 0 fills rowTop, so the loops must run in this order
        // for later cells to be compared with known edges.
        std::vector<int> columnLeft(c.columns.size()), rowTop(rowCount);
        for (std::size_t row = 0; row < rowCount; ++row) {
            for (std::size_t column = 0; column < c.columns.size(); ++column) {
                std::map<std::string, std::string> words = {{"secretnumbering_color", "cyan"},
                                                            {"secretnumbering_density", "dark"},
                                                            {"secretnumbering_size", "large"}};
                // The gallery's words replace the fixed ones, as they must in the program. In
                // "all", the cell for green and middle is expected with channels 60, 80 and 180,
                // or 0x3C50B4.
                words[c.columnKey] = c.columns[column];
                if (!c.rows.empty()) words["secretnumbering_density"] = c.rows[row];
                const uint32_t colour =
                    FixtureColour(words["secretnumbering_color"], words["secretnumbering_density"],
                                  words["secretnumbering_size"]);
                const auto found = regions.find(colour);
                ASSERT_NE(found, regions.end()) << c.columns[column] << " row " << row;
                const Region& cell = found->second;
                EXPECT_EQ(cell.right - cell.left, width);
                EXPECT_EQ(cell.bottom - cell.top, height);
                // A count of 1200 within a 40 × 30 box means the cell is solid, with no label or
                // neighbour painted over it.
                EXPECT_EQ(cell.count, width * height);
                if (row == 0) {
                    columnLeft[column] = cell.left;
                    rowTop[0] = cell.top;
                    if (column > 0) {
                        EXPECT_GE(cell.left, columnLeft[column - 1] + width);
                    }
                    // Only the top row is checked this way, as the strip from the picture's upper
                    // edge down to the cell then holds nothing but the label.
                    EXPECT_TRUE(HasDarkPixel(picture, cell.left, 0, cell.right, cell.top))
                        << "no label above " << c.columns[column];
                }
                EXPECT_EQ(cell.left, columnLeft[column]);
                if (column == 0) {
                    if (row > 0) {
                        rowTop[row] = cell.top;
                        EXPECT_GE(cell.top, rowTop[row - 1] + height);
                    }
                    if (!c.rows.empty()) {
                        // The strip runs from the picture's left edge to the first cell, at the
                        // height of this row, so a label beside another row does not count.
                        EXPECT_TRUE(HasDarkPixel(picture, 0, cell.top, cell.left, cell.bottom))
                            << "no label left of " << c.rows[row];
                    }
                }
                EXPECT_EQ(cell.top, rowTop[row]);
            }
        }
    }
}

#if defined(PVW_PREVIEW_PLUGIN)
// The real plug-in, found beside pvw-render as it is by default.
TEST_F(RenderToolTest, PaintsThePreviewWithThePluginBesideIt) {
    // With neither --plugin nor --image given, this also covers the program's own choice of
    // plug-in and its default size of 300 × 200.
    const RunResult result = RunProgram(kProgram, {"--output", output});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    Picture picture;
    ASSERT_TRUE(ReadPng(output, picture));
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 200);
    // The near-white background around the page.
    EXPECT_EQ(picture.At(0, 0), 0xFEFEFEu);
    EXPECT_EQ(picture.At(299, 199), 0xFEFEFEu);
}
#endif

}  // namespace
}  // namespace pvw::render::test
