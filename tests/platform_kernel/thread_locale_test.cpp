// A thread's own regional format and interface language (pvw_locale.h): what the kernel calls
// answer on that thread, while every other thread keeps reading the environment.
#include <gtest/gtest.h>
#include <pvw_locale.h>
#include <windows.h>

#include <optional>
#include <string>
#include <thread>

#include "locale_info.h"
#include "tests/support/environment.h"

namespace {

struct Seen {
    LCID locale;
    LANGID uiLanguage;
    std::optional<std::u16string> decimal;  // LOCALE_SDECIMAL of the user's default locale
};

Seen SeenHere() {
    return {GetUserDefaultLCID(), GetUserDefaultUILanguage(),
            LocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL)};
}

Seen SeenOnAnotherThread() {
    Seen seen{};
    std::thread other([&] { seen = SeenHere(); });
    other.join();
    return seen;
}

// Every case starts from an English environment, with the previous environment put back after it.
class ThreadUserLocale : public ::testing::Test {
  protected:
    void TearDown() override { PvwSetThreadUserLocale(0, 0); }

    test_support::ScopedEnvironment lang_{"LANG", "en_US.UTF-8"};
    test_support::ScopedEnvironment all_{"LC_ALL", nullptr};
    test_support::ScopedEnvironment numeric_{"LC_NUMERIC", nullptr};
    test_support::ScopedEnvironment messages_{"LC_MESSAGES", nullptr};
    test_support::ScopedEnvironment language_{"LANGUAGE", nullptr};
};

TEST_F(ThreadUserLocale, AnswersOnTheSettingThreadOnlyAndZeroFollowsTheEnvironment) {
    struct Case {
        LCID locale;
        LANGID uiLanguage;
        Seen expected;
    };
    const Case cases[] = {
        {0x0407, 0x0411, {0x0407, 0x0411, u","}},
        {0x040C, 0, {0x040C, 0x0409, u","}},
        {0, 0x0411, {0x0409, 0x0411, u"."}},
        // A neutral language means its main country, as Windows resolves it.
        {0x0007, 0x0011, {0x0407, 0x0411, u","}},
        {0, 0, {0x0409, 0x0409, u"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "locale 0x" << c.locale << ", UI 0x" << c.uiLanguage);
        ASSERT_TRUE(PvwSetThreadUserLocale(c.locale, c.uiLanguage));
        const Seen here = SeenHere();
        EXPECT_EQ(here.locale, c.expected.locale);
        EXPECT_EQ(here.uiLanguage, c.expected.uiLanguage);
        EXPECT_EQ(here.decimal, c.expected.decimal);

        const Seen there = SeenOnAnotherThread();
        EXPECT_EQ(there.locale, 0x0409u);
        EXPECT_EQ(there.uiLanguage, 0x0409u);
        EXPECT_EQ(there.decimal, std::u16string(u"."));
    }
}

TEST_F(ThreadUserLocale, WhatTheThreadLeavesAtZeroStillFollowsEveryChangeOfTheEnvironment) {
    ASSERT_TRUE(PvwSetThreadUserLocale(0x0411, 0));
    language_.Set("de_DE");
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0407u);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
    lang_.Set("fr_FR.UTF-8");
    EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
    EXPECT_EQ(SeenOnAnotherThread().locale, 0x040Cu);
}

TEST_F(ThreadUserLocale, RefusesWhatItCannotHonourAndKeepsTheSettingItHad) {
    ASSERT_TRUE(PvwSetThreadUserLocale(0x0407, 0x0411));
    struct Case {
        LCID locale;
        LANGID uiLanguage;
    };
    const Case refused[] = {
        {0x1234, 0},       // no such language here
        {0, 0x1234},       //
        {0x00010407, 0},   // German with phone-book sorting: a collation, not a format
        {0x0400, 0},       // LOCALE_USER_DEFAULT names no language of its own
        {0x0407, 0x0800},  // a good one beside a bad one changes nothing either
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "locale 0x" << c.locale << ", UI 0x" << c.uiLanguage);
        SetLastError(0);
        EXPECT_FALSE(PvwSetThreadUserLocale(c.locale, c.uiLanguage));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        LCID locale = 0;
        LANGID uiLanguage = 0;
        PvwGetThreadUserLocale(&locale, &uiLanguage);
        EXPECT_EQ(locale, 0x0407u);
        EXPECT_EQ(uiLanguage, 0x0411u);
    }
}

TEST(LanguageFromLocaleName, KnowsTheTableNamesInAnyCaseAndNothingElse) {
    struct Case {
        const char16_t* name;
        LANGID expected;
    };
    const Case cases[] = {
        {u"de-DE", 0x0407}, {u"DE-de", 0x0407}, {u"ja-JP", 0x0411}, {u"fr-FR", 0x040C},
        {u"en-US", 0x0409}, {u"de", 0},         {u"de_DE", 0},      {u"de-DE ", 0},
        {u"de-DEX", 0},     {u"", 0},           {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? std::string(c.name, c.name + std::u16string(c.name).size())
                                       : std::string("null"));
        SetLastError(0);
        EXPECT_EQ(PvwLanguageFromLocaleName(c.name), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
}

}  // namespace
