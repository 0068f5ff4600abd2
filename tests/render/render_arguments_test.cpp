// The command line and settings files of pvw-render: image sizes, key=value lines (their UTF-8
// decoded strictly) and the order in which settings reach the plug-in.
#include "tools/render/render_arguments.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/render/render_test_support.h"
#include "tools/render/render_error.h"

namespace pvw::render {
namespace {

TEST(ParseImageSizeTest, AcceptsSidesFromOneToTheLimit) {
    EXPECT_EQ(ParseImageSize("300x200").width, 300);
    EXPECT_EQ(ParseImageSize("300x200").height, 200);
    EXPECT_EQ(ParseImageSize("1X1").width, 1);
    // The limit itself is accepted, and this pins its value at 16384.
    EXPECT_EQ(ParseImageSize("16384x16384").height, kMaximumImageSide);
    // Leading zeros do not switch to octal, in which the 8 of "08" would not be a digit.
    EXPECT_EQ(ParseImageSize("0007x08").width, 7);
}

TEST(ParseImageSizeTest, RefusesMalformedAndAbsurdSizes) {
    // Two entries test the conversion itself: twenty nines do not fit in 64 bits, and 4294967597
    // is 2^32 + 301, which would pass as a width of 301 if it were cut to 32 bits.
    for (const char* text : {"", "x", "300", "300x", "x200", "0x200", "300x0", "-5x10", "+5x10",
                             " 5x10", "5x10 ", "5.0x10", "abcx200", "300x200x1", "16385x10",
                             "10x16385", "99999999999999999999x2", "4294967597x2"}) {
        SCOPED_TRACE(text);
        try {
            ParseImageSize(text);
            // Unlike FAIL, this lets the loop go on, so one run shows each text that is wrongly
            // accepted.
            ADD_FAILURE() << "accepted";
        } catch (const RenderError& error) {
            EXPECT_EQ(error.status(), ExitStatus::Usage);
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
        }
    }
}

TEST(ParseSettingTest, SplitsAtTheFirstEqualsSignAndKeepsBothSidesVerbatim) {
    const Setting a = ParseSetting("documentsize_x=21000=x", "");
    EXPECT_EQ(a.key, u"documentsize_x");
    EXPECT_EQ(a.value, u"21000=x");
    // Nothing is trimmed: the outer spaces become part of the key and the value, so this key is
    // not equal to "orientation".
    const Setting b = ParseSetting(" orientation=landscape ", "");
    EXPECT_EQ(b.key, u" orientation");
    EXPECT_EQ(b.value, u"landscape ");
    const Setting empty = ParseSetting("=", "");
    EXPECT_EQ(empty.key, u"");
    EXPECT_EQ(empty.value, u"");
    // Three UTF-8 bytes become one UTF-16 unit: their payload bits 2, 0x11 and 0x20 join as 0x2000
    // + 0x440 + 0x20 = 0x2460.
    EXPECT_EQ(ParseSetting("secretnumbering_number=\xE2\x91\xA0", "").value, u"\u2460");
}

TEST(ParseSettingTest, RefusesAMissingEqualsSignAndBadText) {
    // The texts after the first do have an '=' and fail for their characters: an overlong '/', an
    // encoded surrogate and a NUL. The NUL case needs the explicit length 5, because a string
    // built from the pointer alone would end at "k=a", which is well formed.
    for (const std::string& text :
         {std::string("secretnumbering_number"), std::string("k\xC0\xAF=v"),
          std::string("k=\xED\xA0\x80"), std::string("k=a\0b", 5)}) {
        EXPECT_THROW(ParseSetting(text, ""), RenderError);
    }
}

TEST(ReadSettingsTest, SkipsBlankAndCommentLinesAndWindowsLineEnds) {
    std::istringstream file(
        "\xEF\xBB\xBF"
        "secretnumbering_number=0012345\r\n"
        "\r\n"
        "   \t\n"
        "# a comment=not a setting\n"
        "  # an indented comment\n"
        "secretnumbering_color=red\n"
        "orientation=landscape");  // no newline at the end
    const std::vector<Setting> settings = ReadSettings(file, "f");
    // An assertion that stops the test, since the indexing below would run past the end of a
    // shorter vector.
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(settings[0].key, u"secretnumbering_number");  // the byte order mark is not a key
    EXPECT_EQ(settings[0].value, u"0012345");               // nor is the '\r' a value
    EXPECT_EQ(settings[1].value, u"red");
    EXPECT_EQ(settings[2].value, u"landscape");
}

TEST(ReadSettingsTest, NamesTheFileAndLineOfABadLine) {
    std::istringstream file("a=1\n\nnot a setting\n");
    try {
        ReadSettings(file, "settings.txt");
        FAIL() << "accepted";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.status(), ExitStatus::Usage);
        // With position 0, rfind can match only at the very start, so this checks a prefix.
        EXPECT_EQ(std::string(error.what()).rfind("settings.txt:3: ", 0), 0u) << error.what();
    }
}

TEST(ParseArgumentsTest, KeepsSettingsInTheirOrderWithSettingsFilesInTheirPlace) {
    test::ScratchFolder folder;
    test::WriteFile(folder.Path("s.txt"), "b=2\nc=3\n");
    std::istringstream standardInput("d=4\n");
    // Both ways to give an option its value are mixed here, as the next argument and after '='.
    // The name "-" stands for standardInput, whose d=4 must land between the file's settings and
    // e=5.
    const RenderOptions options =
        ParseArguments({"a=1", "--settings", folder.Path("s.txt"), "--image=40x30", "--settings=-",
                        "e=5", "--", "--zoom=9"},
                       standardInput);
    ASSERT_EQ(options.settings.size(), 6u);
    const char16_t* keys[] = {u"a", u"b", u"c", u"d", u"e", u"--zoom"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(options.settings[i].key, keys[i]);
    EXPECT_EQ(options.image.width, 40);
    EXPECT_EQ(options.zoom, 1);  // after "--" it was a setting
}

TEST(ParseArgumentsTest, RefusesBadOptions) {
    // The last case asks for standard input twice: the first read uses the stream up, so the
    // second request is refused.
    const std::vector<std::vector<std::string>> cases = {
        {"--zoom", "0"},
        {"--zoom", "65"},
        {"--zoom", "2x"},
        {"--zoom"},
        {"--gallery", "hue"},
        {"--frobnicate"},
        {"--image", "1x"},
        {"--output="},
        {"--settings", "/nonexistent/settings.txt"},
        {"--settings=-", "--settings=-"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
        // A new stream for each case, so that none depends on what an earlier one has read.
        std::istringstream standardInput;
        try {
            ParseArguments(arguments, standardInput);
            ADD_FAILURE() << "accepted";
        } catch (const RenderError& error) {
            EXPECT_EQ(error.status(), ExitStatus::Usage);
        }
    }
}

TEST(CheckPictureSizeTest, BoundsTheZoomedPicture) {
    // 4096 × 4 is exactly 16384 and passes, while 4097 × 4 = 16388 does not. In the last case the
    // height alone is too large, 16384 × 2 = 32768.
    EXPECT_NO_THROW(CheckPictureSize(4096, 100, 4));
    EXPECT_THROW(CheckPictureSize(4097, 100, 4), RenderError);
    EXPECT_THROW(CheckPictureSize(100, 16384, 2), RenderError);
}

}  // namespace
}  // namespace pvw::render
