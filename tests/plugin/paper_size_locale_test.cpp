// The document sizes are read with the user's decimal separator whatever C locale the host set:
// a host may call setlocale for its user, which switches the runtime's own number conversion to
// that locale's decimal point. Built for Linux against the platform layer and for Windows against
// the real runtime.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <string>

#include "preview/paper_size.h"
#include "tests/support/windows_differences.h"

namespace {

// A locale with the decimal comma, by the name each system knows it by.
const char* CommaLocaleName() {
    return test_support::OnWindows() ? "German_Germany.1252" : "de_DE.UTF-8";
}

TEST(ParseLocalizedNumber, IgnoresTheCLocaleTheHostSet) {
    // The user's separator is the point (the tests' user locale is US English).
    ASSERT_EQ(GetDecimalSeparator(), PVW_WIDE('.'));
    ASSERT_NE(setlocale(LC_ALL, CommaLocaleName()), nullptr)
        << CommaLocaleName() << " must be installed";
    // The switch took: the runtime's own conversion now reads "210.5" as 210.
    EXPECT_EQ(_wtof(PVW_WIDE("210.5")), 210.0);
    struct Reading {
        WideString text;
        std::int32_t expected;
    };
    const Reading readings[] = {
        {PVW_WIDE("210.5"), 211},   {PVW_WIDE("21000.4"), 21000}, {PVW_WIDE("-0.5"), -1},
        {PVW_WIDE("2.5e1"), 25},    {PVW_WIDE(" .5"), 1},         {PVW_WIDE("210,5"), 210},
        {PVW_WIDE("29700"), 29700},
    };
    for (const Reading& reading : readings) {
        EXPECT_EQ(ParseLocalizedNumber(reading.text), reading.expected)
            << std::string(reading.text.begin(), reading.text.end());
    }
    setlocale(LC_ALL, "C");
}

}  // namespace
