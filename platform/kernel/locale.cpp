// The user's regional format and interface language, read from the POSIX locale settings as Windows
// reads them from the user profile: anew at every call, so a change shows at the next query. A
// thread may set its own in their place (pvw_locale.h), for a host serving several users at once.
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <pvw_locale.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "kernel/locale_table.h"
#include "trace/trace.h"

namespace {

using pvw::kernel::FindLocaleEntry;
using pvw::kernel::LanguageFromPosixLocale;
using pvw::kernel::LocaleEntry;

// Flags that may accompany an LCTYPE. User overrides do not exist here (the settings are the POSIX
// ones), and every answer is UTF-16 already, so both are accepted and change nothing.
constexpr LCTYPE kUseCpAcp = 0x40000000;
constexpr LCTYPE kReturnNumber = 0x20000000;
constexpr LCID kSortIdMask = 0x000F0000;

// The first non-empty variable of the list, or an empty view when none is set.
std::string_view FirstSetVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

// Locale data by table entry, loaded once: the C library's data for a locale does not change while
// the process runs, and loading it costs far more than a query.
std::array<std::atomic<locale_t>, 128> loadedLocales{};

locale_t NumericLocaleFor(const LocaleEntry& entry) {
    const std::size_t index = pvw::kernel::LocaleEntryIndex(&entry);
    if (index >= loadedLocales.size()) return nullptr;
    locale_t cached = loadedLocales[index].load(std::memory_order_acquire);
    if (cached != nullptr) return cached;

    // "de_DE" → "de_DE.UTF-8", "sr_RS@latin" → "sr_RS.UTF-8@latin": the data is read as UTF-8
    // whatever codeset the user's own setting names.
    std::array<char, 64> name{};
    const std::string_view posix = entry.posixName;
    const std::size_t at = std::min(posix.find('@'), posix.size());
    const std::string_view base = posix.substr(0, at);
    const std::string_view modifier = posix.substr(at);
    constexpr std::string_view codeset = ".UTF-8";
    if (base.size() + codeset.size() + modifier.size() >= name.size()) return nullptr;
    char* out = name.data();
    out = std::copy(base.begin(), base.end(), out);
    out = std::copy(codeset.begin(), codeset.end(), out);
    std::copy(modifier.begin(), modifier.end(), out);

    locale_t loaded = newlocale(LC_NUMERIC_MASK, name.data(), static_cast<locale_t>(0));
    if (loaded == static_cast<locale_t>(0)) return nullptr;
    locale_t expected = nullptr;
    if (!loadedLocales[index].compare_exchange_strong(expected, loaded,
                                                      std::memory_order_acq_rel)) {
        freelocale(loaded);
        return expected;
    }
    return loaded;
}

// Decodes UTF-8 into UTF-16; malformed bytes become U+FFFD. Returns the number of code units, or
// -1 when they do not fit.
int DecodeUtf8(std::string_view text, char16_t* out, int capacity) {
    int length = 0;
    auto put = [&](char16_t unit) {
        if (length >= capacity) return false;
        out[length++] = unit;
        return true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        std::size_t extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            code = lead & 0x1F, extra = 1, minimum = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            code = lead & 0x0F, extra = 2, minimum = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            code = lead & 0x07, extra = 3, minimum = 0x10000;
        }
        ++i;
        if (extra > 0) {
            std::size_t taken = 0;
            while (taken < extra && i < text.size() &&
                   (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
                code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
                ++i, ++taken;
            }
            if (taken != extra || code < minimum || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF)) {
                code = 0xFFFD;
            }
        } else if (lead >= 0x80) {
            code = 0xFFFD;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            if (!put(static_cast<char16_t>(0xD800 + (code >> 10)))) return -1;
            if (!put(static_cast<char16_t>(0xDC00 + (code & 0x3FF)))) return -1;
        } else if (!put(static_cast<char16_t>(code))) {
            return -1;
        }
    }
    return length;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The calling thread's own regional format and interface language; 0 follows the environment.
thread_local LCID threadUserLocale = 0;
thread_local LANGID threadUILanguage = 0;

// The language a thread setting stands for: a known one, neutral identifiers resolved to their
// main country as Windows resolves them; 0 for one this layer does not know or one with a sort
// identifier.
LANGID KnownLanguage(LCID locale) {
    if ((locale & ~0xFFFFu) != 0) return 0;
    const LocaleEntry* entry = FindLocaleEntry(LANGIDFROMLCID(locale));
    return entry != nullptr ? entry->language : 0;
}

}  // namespace

PVW_EXTERN_C BOOL WINAPI PvwSetThreadUserLocale(LCID locale, LANGID uiLanguage) {
    const LANGID regional = locale != 0 ? KnownLanguage(locale) : 0;
    const LANGID language = uiLanguage != 0 ? KnownLanguage(uiLanguage) : 0;
    if ((locale != 0 && regional == 0) || (uiLanguage != 0 && language == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    threadUserLocale = regional;
    threadUILanguage = language;
    return TRUE;
}

PVW_EXTERN_C void WINAPI PvwGetThreadUserLocale(LCID* locale, LANGID* uiLanguage) {
    if (locale != nullptr) *locale = threadUserLocale;
    if (uiLanguage != nullptr) *uiLanguage = threadUILanguage;
}

PVW_EXTERN_C LANGID WINAPI PvwLanguageFromLocaleName(LPCWSTR name) {
    const LocaleEntry* entry = name != nullptr ? pvw::kernel::FindLocaleEntryByName(name) : nullptr;
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return entry->language;
}

static LCID GetUserDefaultLCIDUntraced(void) {
    if (threadUserLocale != 0) return threadUserLocale;
    // The regional format: numbers follow LC_NUMERIC unless LC_ALL overrides it, LANG otherwise.
    return LanguageFromPosixLocale(FirstSetVariable({"LC_ALL", "LC_NUMERIC", "LANG"}));
}

static LANGID GetUserDefaultUILanguageUntraced(void) {
    if (threadUILanguage != 0) return threadUILanguage;
    // The interface language: gettext's LANGUAGE priority list comes first, and its first entry is
    // the language the user asked for; then the message locale.
    if (const char* list = std::getenv("LANGUAGE"); list != nullptr) {
        std::string_view entries = list;
        while (!entries.empty()) {
            const std::size_t colon = std::min(entries.find(':'), entries.size());
            const std::string_view entry = entries.substr(0, colon);
            if (!entry.empty()) return LanguageFromPosixLocale(entry);
            entries.remove_prefix(std::min(colon + 1, entries.size()));
        }
    }
    return LanguageFromPosixLocale(FirstSetVariable({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

static int GetLocaleInfoWUntraced(LCID locale, LCTYPE type, LPWSTR data, int size) {
    if (size < 0 || (size > 0 && data == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
    if ((type & kReturnNumber) != 0) return Fail(ERROR_INVALID_FLAGS);  // no numeric types here
    const LCTYPE query = type & ~(LOCALE_NOUSEROVERRIDE | kUseCpAcp);

    // The system has no locale of its own apart from the user's: both defaults mean the same.
    if (locale == 0 || locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT) {
        locale = GetUserDefaultLCID();
    }
    // A sort identifier changes collation, not the regional format.
    if ((locale & ~(kSortIdMask | 0xFFFFu)) != 0) return Fail(ERROR_INVALID_PARAMETER);
    const LocaleEntry* entry = FindLocaleEntry(LANGIDFROMLCID(locale));
    if (entry == nullptr) return Fail(ERROR_INVALID_PARAMETER);

    std::array<char16_t, 86> answer{};
    int length = 0;
    switch (query) {
        case LOCALE_SNAME: {
            const std::u16string_view name = entry->windowsName;
            length = static_cast<int>(std::min(name.size(), answer.size()));
            std::copy_n(name.begin(), length, answer.begin());
            break;
        }
        case LOCALE_SDECIMAL:
        case LOCALE_STHOUSAND: {
            // Missing locale data is a locale Windows does not have installed.
            errno = 0;
            const locale_t numeric = NumericLocaleFor(*entry);
            if (numeric == nullptr) {
                return Fail(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
            }
            const char* text =
                nl_langinfo_l(query == LOCALE_SDECIMAL ? RADIXCHAR : THOUSEP, numeric);
            length = DecodeUtf8(text != nullptr ? text : "", answer.data(),
                                static_cast<int>(answer.size()));
            if (length < 0) return Fail(ERROR_INVALID_PARAMETER);
            break;
        }
        default:
            return Fail(ERROR_INVALID_FLAGS);
    }

    // Windows counts the terminating NUL: a zero-sized buffer asks for that count, and a buffer too
    // small for it receives nothing.
    const int needed = length + 1;
    if (size == 0) return needed;
    if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy_n(answer.begin(), length, data);
    data[length] = u'\0';
    return needed;
}

// Traced entries: one relaxed load while no test records calls or injects failures.

PVW_EXTERN_C LCID WINAPI GetUserDefaultLCID(void) {
    if (!pvw::trace::Engaged()) return GetUserDefaultLCIDUntraced();
    pvw::trace::Call call("GetUserDefaultLCID");
    const LCID result = GetUserDefaultLCIDUntraced();
    call.Add("() -> 0x%04X", result);
    return result;
}

PVW_EXTERN_C LANGID WINAPI GetUserDefaultUILanguage(void) {
    if (!pvw::trace::Engaged()) return GetUserDefaultUILanguageUntraced();
    pvw::trace::Call call("GetUserDefaultUILanguage");
    const LANGID result = GetUserDefaultUILanguageUntraced();
    call.Add("() -> 0x%04X", result);
    return result;
}

PVW_EXTERN_C int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
    if (!pvw::trace::Engaged()) return GetLocaleInfoWUntraced(locale, type, data, size);
    pvw::trace::Call call("GetLocaleInfoW");
    // Windows writes nothing into the buffer of a failed call; a buffer too small is the failure
    // a caller meets when the answer grows between its two calls.
    const int result = call.injected()
                           ? Fail(size > 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER)
                           : GetLocaleInfoWUntraced(locale, type, data, size);
    call.Add("(0x%04X, type=0x%X, %s, size=%d) -> %d", locale, type,
             data == nullptr ? "null" : "buffer", size, result);
    if (result == 0) {
        call.Add(" error=%u", GetLastError());
    } else if (data != nullptr && size > 0) {
        call.Add(" %s", pvw::trace::Call::Utf8(data, static_cast<size_t>(result - 1)).c_str());
    }
    return result;
}
