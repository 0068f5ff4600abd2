// The grammar _wtof and _wtof_l read, and their results, in the classic locale the tests run in.
#include <errno.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <windows.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "tests/support/windows_differences.h"

namespace {

struct Case {
    const char16_t* text;
    double expected;
};

// Wine's msvcrt takes the no-break space for white space and reads a Fortran exponent ("1d3" as
// 1000); the documented grammar has neither.
bool WineReadsOtherwise(const std::u16string& text) {
    return test_support::UnderWine() && (text.find(u'\u00A0') != std::u16string::npos ||
                                         text.find(u'd') != std::u16string::npos);
}

// Each text through _wtof and through _wtof_l with a classic locale of its own.
void ExpectConversions(const Case* begin, const Case* end) {
    const _locale_t classic = _create_locale(LC_NUMERIC, "C");
    ASSERT_NE(classic, nullptr);
    for (const Case* c = begin; c != end; ++c) {
        if (WineReadsOtherwise(c->text)) continue;
        const std::u16string text = c->text;
        for (const double value : {_wtof(c->text), _wtof_l(c->text, classic)}) {
            EXPECT_EQ(value, c->expected) << std::string(text.begin(), text.end());
            EXPECT_EQ(std::signbit(value), std::signbit(c->expected))
                << std::string(text.begin(), text.end());
        }
    }
    _free_locale(classic);
}

TEST(Wtof, ReadsTheDocumentedGrammarAndStopsAtTheFirstMisfit) {
    const Case cases[] = {
        {u"21000", 21000.0},
        {u"2.5", 2.5},
        {u"-2.5", -2.5},
        {u"+7", 7.0},
        {u".5", 0.5},
        {u"5.", 5.0},
        {u"-0", -0.0},
        {u"  \t\n\v\f\r42", 42.0},  // the classic locale's white space
        {u"21000mm", 21000.0},
        {u"2,5", 2.0},  // the comma is not the classic decimal point
        {u"1.234.5", 1.234},
        {u"1e3", 1000.0},
        {u"1E+3", 1000.0},
        {u"2.5e-1", 0.25},
        {u"1e", 1.0},  // an exponent needs a digit
        {u"1e+", 1.0},
        {u"1e+x", 1.0},
        {u"1 e3", 1.0},
        {u"", 0.0},
        {u"   ", 0.0},
        {u"abc", 0.0},
        {u"-", 0.0},
        {u".", 0.0},
        {u"-.e5", 0.0},
        {u"+-1", 0.0},
        {u"- 1", 0.0},
        {u"\u00A01", 0.0},  // a no-break space is not classic white space
        {u"\uFF11", 0.0},   // nor is a full-width digit a digit
        {u"1\uFF12", 1.0},
        {u"0.1", 0.1},  // correctly rounded, as the CRT's conversion is
        {u"123456789012345678901234567890", 123456789012345678901234567890.0},
        {u"0.000000000000000000000000000001", 1e-30},
    };
    ExpectConversions(std::begin(cases), std::end(cases));
}

TEST(Wtof, InfinityNanAndHexadecimalAreNotNumbers) {
    const Case cases[] = {
        {u"inf", 0.0},  {u"-INF", 0.0},  {u"infinity", 0.0}, {u"nan", 0.0}, {u"NAN(1)", 0.0},
        {u"0x10", 0.0}, {u"0X1p3", 0.0}, {u"1d3", 1.0},  // no Fortran exponent either
    };
    ExpectConversions(std::begin(cases), std::end(cases));
}

TEST(Wtof, OutOfRangeValuesSaturate) {
    errno = 0;
    EXPECT_EQ(_wtof(u"1e400"), HUGE_VAL);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(_wtof(u"-1e400"), -HUGE_VAL);
    EXPECT_EQ(_wtof(u"1e99999999999999999999"), HUGE_VAL);
    EXPECT_EQ(_wtof(u"1e-99999999999999999999"), 0.0);
    EXPECT_EQ(_wtof(u"4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(_wtof(u"1.7976931348623157e308"), std::numeric_limits<double>::max());
}

TEST(Wtof, VeryLongDigitStringsConvert) {
    std::u16string text(100000, u'0');
    text += u"12.5";
    EXPECT_EQ(_wtof(text.c_str()), 12.5);
    std::u16string fraction = u"0." + std::u16string(5000, u'0') + u"1e5001";
    EXPECT_EQ(_wtof(fraction.c_str()), 1.0);
}

TEST(Wtof, NullTextIsAnInvalidParameter) {
    errno = 0;
    EXPECT_EQ(_wtof(nullptr), 0.0);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
