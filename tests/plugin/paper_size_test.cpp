// The paper size from the document-size settings: reading with the user's decimal separator,
// rounding half away from zero, metric to inch units, the landscape swap and the default sheet.
#include "preview/paper_size.h"

#include <gtest/gtest.h>
#include <pvw_trace.h>

#include <climits>
#include <cstdint>

#include "plugin_test_support.h"

namespace {

using plugin_test::Narrow;
using plugin_test::OpenPreview;
using plugin_test::ScopedEnvironment;

struct NumberCase {
    const char16_t* text;
    std::int32_t expected;
};

void ExpectReadings(std::initializer_list<NumberCase> cases) {
    for (const NumberCase& c : cases) {
        EXPECT_EQ(ParseLocalizedNumber(c.text), c.expected) << "text \"" << Narrow(c.text) << '"';
    }
}

TEST(ParseLocalizedNumber, PointLocaleRoundsHalfAwayFromZeroAndStopsAtTheFirstMisfit) {
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    ASSERT_EQ(GetDecimalSeparator(), u'.');
    ExpectReadings({
        {u"0.5", 1},
        {u"-0.5", -1},
        {u"2.5", 3},
        {u"-2.5", -3},
        {u"0.49", 0},
        {u"0", 0},
        {u"21000.6", 21001},
        {u"2,5", 2},
        {u"  21000mm", 21000},
        {u"abc", 0},
        {u"", 0},
        {u"1", 1},
    });
}

TEST(ParseLocalizedNumber, CommaLocaleReplacesOnlyTheFirstSeparator) {
    ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
    ASSERT_EQ(GetDecimalSeparator(), u',');
    ExpectReadings({
        {u"2,5", 3},
        {u"2.5", 3},      // no comma to replace; the point is what the conversion reads
        {u"1,234.5", 1},  // becomes 1.234.5
        {u"-2,5", -3},
        {u"21000,6", 21001},
    });
}

// A locale query that fails, the one asking for the length or the one filling the buffer, leaves
// the point as the separator: a comma locale then reads "2,5" as 2, stopping at the comma.
TEST(GetDecimalSeparator, AFailedLocaleQueryGivesThePoint) {
    ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
    const struct {
        const char* name;
        UINT skip;  // successful GetLocaleInfoW calls before the failing one
        UINT count;
        char16_t separator;
        std::int32_t reading;
    } cases[] = {
        {"no failure", 0, 0, u',', 3},
        {"length query fails", 0, 1, u'.', 2},
        {"buffer query fails", 1, 1, u'.', 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.count != 0) {
            ASSERT_TRUE(PvwInjectFailure("GetLocaleInfoW", c.skip, c.count));
        }
        EXPECT_EQ(GetDecimalSeparator(), c.separator);
        PvwClearInjectedFailures();
        if (c.count != 0) {
            ASSERT_TRUE(PvwInjectFailure("GetLocaleInfoW", c.skip, c.count));
        }
        EXPECT_EQ(ParseLocalizedNumber(u"2,5"), c.reading);
        PvwClearInjectedFailures();
    }
}

TEST(ParseLocalizedNumber, ValuesBeyondThe32BitRangeSaturate) {
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    ExpectReadings({
        {u"2147483646.4", 2147483646},
        {u"2147483647.4", INT_MAX},
        {u"2147483647.5", INT_MAX},
        {u"1e300", INT_MAX},
        {u"1e400", INT_MAX},  // the conversion reports infinity
        {u"-2147483648.4", INT_MIN},
        {u"-2147483648.5", INT_MIN},
        {u"-1e300", INT_MIN},
        {u"-1e400", INT_MIN},
    });
}

struct PaperCase {
    const char16_t* width;  // null: setting absent
    const char16_t* height;
    const char16_t* orientation;
    LONG cx;
    LONG cy;
};

void PrintTo(const PaperCase& c, std::ostream* out) {
    const auto text = [](const char16_t* value) {
        return value == nullptr ? std::string("absent") : '"' + Narrow(value) + '"';
    };
    *out << text(c.width) << " x " << text(c.height) << " " << text(c.orientation);
}

class PaperSize : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PaperSize, FollowsTheDocumentSizeSettings) {
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    const PaperCase& c = GetParam();
    ParameterMap settings = {{u"unrelated", u"1"}};
    if (c.width != nullptr) settings[u"documentsize_x"] = c.width;
    if (c.height != nullptr) settings[u"documentsize_y"] = c.height;
    if (c.orientation != nullptr) settings[u"orientation"] = c.orientation;
    OpenPreview preview;
    preview.SetParameters(settings);
    SIZE paper = {-7, -7};
    preview.GetPaperSize(paper);
    EXPECT_EQ(paper.cx, c.cx);
    EXPECT_EQ(paper.cy, c.cy);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PaperSize,
    ::testing::Values(
        // The default sheet (A3 upright) is never turned, and one dimension alone is never used.
        PaperCase{nullptr, nullptr, nullptr, 11690, 16533},
        PaperCase{nullptr, nullptr, u"landscape", 11690, 16533},
        PaperCase{u"21000", nullptr, u"landscape", 11690, 16533},
        PaperCase{u"21000", u"", nullptr, 11690, 16533},
        PaperCase{u"", u"29700", nullptr, 11690, 16533},
        // A4, Letter, landscape and its swap of an already wide sheet.
        PaperCase{u"21000", u"29700", nullptr, 8268, 11693},
        PaperCase{u"21000", u"29700", u"portrait", 8268, 11693},
        PaperCase{u"21000", u"29700", u"landscape", 11693, 8268},
        PaperCase{u"29700", u"21000", u"landscape", 8268, 11693},
        PaperCase{u"21590", u"27940", nullptr, 8500, 11000},
        // Only exactly "landscape" swaps.
        PaperCase{u"21000", u"29700", u"Landscape", 8268, 11693},
        PaperCase{u"21000", u"29700", u"landscape ", 8268, 11693},
        // Not a number, or too small to show, is a zero dimension; negative passes through.
        PaperCase{u"abc", u"29700", nullptr, 0, 11693},
        PaperCase{u"1", u"29700", nullptr, 0, 11693},
        PaperCase{u"-100", u"29700", nullptr, -39, 11693},
        PaperCase{u"21000mm", u"29700", nullptr, 8268, 11693},
        // Saturated readings still convert to sizes that fit.
        PaperCase{u"1e300", u"-1e300", nullptr, 845466003, -845466003}));

}  // namespace
