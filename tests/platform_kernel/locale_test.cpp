// The user's locale as the kernel calls report it, read from the POSIX settings at every call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <windows.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "locale_info.h"

namespace {

constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_MESSAGES",
                                            "LANG"};

// Sets exactly the given locale variables for one test and puts the previous environment back.
class UserLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kLocaleVariables) {
            if (const char* value = getenv(name)) saved_[name] = value;
        }
    }
    void TearDown() override {
        for (const char* name : kLocaleVariables) {
            const auto found = saved_.find(name);
            if (found == saved_.end()) {
                unsetenv(name);
            } else {
                setenv(name, found->second.c_str(), 1);
            }
        }
    }
    static void Use(std::initializer_list<std::pair<const char*, const char*>> variables) {
        for (const char* name : kLocaleVariables) unsetenv(name);
        for (const auto& [name, value] : variables) setenv(name, value, 1);
    }

  private:
    std::map<std::string, std::string> saved_;
};

TEST_F(UserLocale, RegionalFormatFollowsLcAllThenLcNumericThenLang) {
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> variables;
        LCID expected;
    };
    const Case cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, 0x0409},
        {{{"LANG", "de_DE.UTF-8"}}, 0x0407},
        {{{"LANG", "fr_FR.UTF-8"}}, 0x040C},
        {{{"LANG", "ja_JP.UTF-8"}}, 0x0411},
        {{{"LANG", "en_GB.UTF-8"}}, 0x0809},
        {{{"LANG", "de_AT"}}, 0x0C07},
        {{{"LANG", "fr_CA.ISO-8859-1"}}, 0x0C0C},
        {{{"LANG", "zh_TW.UTF-8"}}, 0x0404},
        {{{"LANG", "zh_CN.GB18030"}}, 0x0804},
        {{{"LANG", "ko_KR.UTF-8"}}, 0x0412},
        {{{"LANG", "sr_RS.UTF-8@latin"}}, 0x241A},
        {{{"LANG", "de_DE@euro"}}, 0x0407},
        {{{"LANG", "de"}}, 0x0407},           // a bare language means its main country
        {{{"LANG", "de_IT.UTF-8"}}, 0x0407},  // and so does a territory without an identifier
        {{{"LANG", "C"}}, 0x0409},
        {{{"LANG", "C.UTF-8"}}, 0x0409},
        {{{"LANG", "POSIX"}}, 0x0409},
        {{{"LANG", "xx_YY.UTF-8"}}, 0x0409},
        {{}, 0x0409},
        {{{"LANG", ""}}, 0x0409},
        {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, 0x0407},
        {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", ""}}, 0x0409},  // empty is unset
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}, {"LANG", "ja_JP"}}, 0x040C},
        // Settings that do not concern numbers change nothing.
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANGUAGE", "fr"}}, 0x0409},
    };
    for (const Case& c : cases) {
        Use(c.variables);
        std::string description;
        for (const auto& [name, value] : c.variables) {
            description += std::string(name) + "=" + value + " ";
        }
        EXPECT_EQ(GetUserDefaultLCID(), c.expected) << description;
    }
}

TEST_F(UserLocale, InterfaceLanguageFollowsLanguageListThenMessageLocale) {
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> variables;
        LANGID expected;
    };
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, 0x0407},
        {{{"LANG", "ja_JP.UTF-8"}}, 0x0411},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja_JP:en_US"}}, 0x0411},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:de"}}, 0x040C},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", ":de_CH"}}, 0x0807},  // empty entries skipped
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", ""}}, 0x0411},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE"}}, 0x0407},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LC_ALL", "fr_FR"}}, 0x040C},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "ko"}, {"LC_ALL", "fr_FR"}}, 0x0412},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_NUMERIC", "de_DE"}}, 0x0411},
        {{{"LANG", "POSIX"}}, 0x0409},
        {{}, 0x0409},
    };
    for (const Case& c : cases) {
        Use(c.variables);
        std::string description;
        for (const auto& [name, value] : c.variables) {
            description += std::string(name) + "=" + value + " ";
        }
        EXPECT_EQ(GetUserDefaultUILanguage(), c.expected) << description;
    }
}

TEST_F(UserLocale, DefaultLocaleIsReadAnewAtEveryCall) {
    Use({{"LANG", "de_DE.UTF-8"}});
    EXPECT_EQ(LocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u",");
    EXPECT_EQ(LocaleInfo(0, LOCALE_SDECIMAL), u",");
    Use({{"LANG", "de_DE.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}});
    EXPECT_EQ(LocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u".");
    Use({{"LC_ALL", "fr_FR.UTF-8"}});
    EXPECT_EQ(LocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), u",");
    EXPECT_EQ(LocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), u",");
}

TEST(GetLocaleInfoW, MissingLocaleDataFails) {
    // With LOCPATH pointing nowhere the C library finds no locale data at all, as for a locale that
    // Windows does not have installed. Serbian in Latin script is not queried anywhere else, so no
    // data of it is loaded yet.
    setenv("LOCPATH", "/nonexistent/pvw-locales", 1);
    SetLastError(0);
#if defined(__SANITIZE_ADDRESS__)
    // The C library keeps (and never frees) its copy of the search path when a lookup under LOCPATH
    // fails; that is its own, not the layer's.
    __lsan_disable();
#endif
    EXPECT_EQ(GetLocaleInfoW(0x241A, LOCALE_SDECIMAL, nullptr, 0), 0);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The name needs no locale data.
    EXPECT_EQ(LocaleInfo(0x241A, LOCALE_SNAME), u"sr-Latn-RS");
    unsetenv("LOCPATH");
}

TEST(DisableThreadLibraryCalls, AcceptsOnlyALoadedModule) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetLocaleInfoW), &info), 0);
    EXPECT_EQ(DisableThreadLibraryCalls(static_cast<HMODULE>(info.dli_fbase)), TRUE);

    static int notAModule = 0;
    for (HMODULE bad : {static_cast<HMODULE>(nullptr), reinterpret_cast<HMODULE>(&notAModule)}) {
        SetLastError(0);
        EXPECT_EQ(DisableThreadLibraryCalls(bad), FALSE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

}  // namespace
