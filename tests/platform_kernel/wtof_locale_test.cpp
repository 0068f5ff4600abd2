// The layer's _wtof reads with the classic locale's rules whatever locale the process or the
// thread has switched to: the plug-in puts "." in place of the user's decimal separator itself.
// (Windows' own _wtof follows the process locale's LC_NUMERIC, so this case is the layer's alone.)
#include <gtest/gtest.h>
#include <locale.h>
#include <windows.h>

namespace {

TEST(Wtof, IgnoresTheProcessLocale) {
    // A host may switch the whole process to the user's locale; the conversion must not follow.
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 must be generated";
    EXPECT_EQ(_wtof(u"2.5"), 2.5);
    EXPECT_EQ(_wtof(u"2,5"), 2.0);
    locale_t french = newlocale(LC_ALL_MASK, "fr_FR.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(french, static_cast<locale_t>(0)) << "fr_FR.UTF-8 must be generated";
    const locale_t before = uselocale(french);
    EXPECT_EQ(_wtof(u"2.5"), 2.5);
    EXPECT_EQ(_wtof(u"2,5"), 2.0);
    uselocale(before);
    freelocale(french);
    setlocale(LC_ALL, "C");
}

}  // namespace
