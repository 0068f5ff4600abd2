// _wtof reads with the decimal point of the current C locale, as the Windows runtime's does after
// setlocale; _wtof_l with that of the locale it is given, whatever the current one is.
#include <gtest/gtest.h>
#include <locale.h>
#include <windows.h>

#include <string>

#include "tests/support/windows_differences.h"

namespace {

// A locale with the decimal comma, by the name each system knows it by.
const char* CommaLocaleName() {
    return test_support::OnWindows() ? "German_Germany.1252" : "de_DE.UTF-8";
}

// Switches the process's C locale, as a host may, and back to the classic one.
class ProcessLocale {
  public:
    explicit ProcessLocale(const char* name) : set_(setlocale(LC_ALL, name) != nullptr) {}
    ~ProcessLocale() { setlocale(LC_ALL, "C"); }
    bool set() const { return set_; }

  private:
    bool set_;
};

struct Reading {
    const char16_t* text;
    double expected;
};

TEST(Wtof, ReadsWithTheDecimalPointOfTheProcessLocale) {
    {
        ProcessLocale comma(CommaLocaleName());
        ASSERT_TRUE(comma.set()) << CommaLocaleName() << " must be installed";
        const Reading readings[] = {
            {u"2,5", 2.5},         {u"-0,25e1", -2.5}, {u",5", 0.5},
            {u"1,234,5", 1.234},   {u"2.5", 2.0},  // the point is no decimal point here
            {u"  210,5mm", 210.5},
        };
        for (const Reading& reading : readings) {
            const std::u16string text = reading.text;
            EXPECT_EQ(_wtof(reading.text), reading.expected)
                << std::string(text.begin(), text.end());
        }
    }
    EXPECT_EQ(_wtof(u"2.5"), 2.5);
    EXPECT_EQ(_wtof(u"2,5"), 2.0);
}

TEST(WtofL, ReadsWithTheLocaleGivenWhateverTheProcessLocaleIs) {
    const _locale_t classic = _create_locale(LC_NUMERIC, "C");
    ASSERT_NE(classic, nullptr);
    const _locale_t comma = _create_locale(LC_NUMERIC, CommaLocaleName());
    ASSERT_NE(comma, nullptr) << CommaLocaleName() << " must be installed";
    struct Case {
        const char* processLocale;
        _locale_t given;
        const char16_t* text;
        double expected;
    };
    const Case cases[] = {
        {CommaLocaleName(), classic, u"210.5", 210.5},
        {CommaLocaleName(), classic, u"210,5", 210.0},
        {CommaLocaleName(), classic, u"-2.5e-1", -0.25},
        {"C", comma, u"210,5", 210.5},
        {"C", comma, u"210.5", 210.0},
        {CommaLocaleName(), nullptr, u"210,5", 210.5},  // null: the current locale
        {"C", nullptr, u"210.5", 210.5},
    };
    for (const Case& test : cases) {
        const std::u16string text = test.text;
        SCOPED_TRACE(std::string(test.processLocale) + ": " +
                     std::string(text.begin(), text.end()));
        ProcessLocale process(test.processLocale);
        ASSERT_TRUE(process.set());
        EXPECT_EQ(_wtof_l(test.text, test.given), test.expected);
    }
    _free_locale(comma);
    _free_locale(classic);
}

TEST(CreateLocale, RefusesACategoryOrNameThatIsNone) {
    EXPECT_EQ(_create_locale(LC_NUMERIC, "No such locale"), nullptr);
    EXPECT_EQ(_create_locale(-1, "C"), nullptr);
    EXPECT_EQ(_create_locale(LC_ALL + LC_NUMERIC + LC_TIME + 100, "C"), nullptr);
}

#ifndef _WIN32
// This system's locale of a thread of its own (Windows has _configthreadlocale instead).
TEST(Wtof, ReadsWithTheThreadsOwnLocaleBeforeTheProcesss) {
    locale_t comma = newlocale(LC_ALL_MASK, CommaLocaleName(), static_cast<locale_t>(0));
    ASSERT_NE(comma, static_cast<locale_t>(0));
    const locale_t before = uselocale(comma);
    EXPECT_EQ(_wtof(u"2,5"), 2.5);
    EXPECT_EQ(_wtof(u"2.5"), 2.0);
    uselocale(before);
    freelocale(comma);
    EXPECT_EQ(_wtof(u"2.5"), 2.5);
}
#endif

}  // namespace
