// GetLocaleInfoW on locales named by their identifier, and the thread's last error: what Windows
// answers whatever the user's settings are, so these cases run against kernel32 as well.
#include "locale_info.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "tests/support/windows_differences.h"

namespace {

TEST(GetLocaleInfoW, DecimalSeparatorComesFromTheLocaleData) {
    struct Case {
        LCID locale;
        std::u16string decimal;
    };
    const Case cases[] = {
        {0x0409, u"."}, {0x0407, u","}, {0x040C, u","},
        {0x0411, u"."}, {0x0007, u","},  // neutral German
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocaleInfo(c.locale, LOCALE_SDECIMAL), c.decimal) << std::hex << c.locale;
    }
    // The French thousands separator is a narrow no-break space, three bytes in UTF-8.
    // Wine's locale data is older: its French separator is the wide no-break space.
    if (!test_support::UnderWine()) {
        EXPECT_EQ(LocaleInfo(0x040C, LOCALE_STHOUSAND), u"\u202F");
    }
    EXPECT_EQ(LocaleInfo(0x0407, LOCALE_SNAME), u"de-DE");
}

TEST(GetLocaleInfoW, FollowsWindowsLengthRules) {
    // A zero-sized buffer asks for the length, terminating NUL included, and is not written.
    WCHAR untouched[1] = {u'x'};
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDECIMAL, nullptr, 0), 2);
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDECIMAL, untouched, 0), 2);
    EXPECT_EQ(untouched[0], u'x');

    // Too small: 0 and ERROR_INSUFFICIENT_BUFFER, nothing written.
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDECIMAL, untouched, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(untouched[0], u'x');

    // Exactly large enough.
    WCHAR exact[2] = {u'x', u'x'};
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SDECIMAL, exact, 2), 2);
    EXPECT_EQ(exact[0], u',');
    EXPECT_EQ(exact[1], u'\0');

    // The narrow no-break space is one UTF-16 unit: length 2.
    EXPECT_EQ(GetLocaleInfoW(0x040C, LOCALE_STHOUSAND, nullptr, 0), 2);
}

TEST(GetLocaleInfoW, FailsAsWindowsDoes) {
    WCHAR buffer[8];
    struct Case {
        LCID locale;
        LCTYPE type;
        LPWSTR data;
        int size;
        DWORD error;
    };
    const Case cases[] = {
        {0x0407, LOCALE_SDECIMAL, buffer, -1, ERROR_INVALID_PARAMETER},
        {0x0407, LOCALE_SDECIMAL, nullptr, 8, ERROR_INVALID_PARAMETER},
        {0x0436, LOCALE_SDECIMAL, buffer, 8, ERROR_INVALID_PARAMETER},  // no locale data here
        {0x12340407, LOCALE_SDECIMAL, buffer, 8, ERROR_INVALID_PARAMETER},
        {0x0407, 0x7777, buffer, 8, ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        // Windows has Afrikaans; the C library's locales here do not.
        if (test_support::OnWindows() && c.locale == 0x0436) continue;
        SetLastError(0);
        EXPECT_EQ(GetLocaleInfoW(c.locale, c.type, c.data, c.size), 0) << std::hex << c.locale;
        EXPECT_EQ(GetLastError(), c.error) << std::hex << c.locale << " " << c.type;
    }
}

TEST(LastError, IsPerThread) {
    PVW_SKIP_ON_WINDOWS(
        "joining the thread calls Windows functions, which set the caller's last error");
    SetLastError(1234);
    DWORD seenOnOtherThread = 0;
    std::thread other([&] {
        seenOnOtherThread = GetLastError();
        SetLastError(99);
    });
    other.join();
    EXPECT_EQ(seenOnOtherThread, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
