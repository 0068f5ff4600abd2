// The answer of GetLocaleInfoW as a string, for the locale tests.
#ifndef PVW_TESTS_PLATFORM_KERNEL_LOCALE_INFO_H
#define PVW_TESTS_PLATFORM_KERNEL_LOCALE_INFO_H

#include <windows.h>

#include <optional>
#include <string>

#include "tests/support/wide_text.h"

// The answer of GetLocaleInfoW with a buffer large enough, or nothing when the call fails.
inline std::optional<std::u16string> LocaleInfo(LCID locale, LCTYPE type) {
    WCHAR buffer[32];
    const int length = GetLocaleInfoW(locale, type, buffer, 32);
    if (length == 0) return std::nullopt;
    return test_support::Utf16(buffer, static_cast<std::size_t>(length - 1));
}

#endif  // PVW_TESTS_PLATFORM_KERNEL_LOCALE_INFO_H
