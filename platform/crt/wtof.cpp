// _wtof and _wtof_l, and the locales of the C runtime they read with (_create_locale,
// _free_locale).
//
// As the Windows runtime's, _wtof reads with the decimal point of the current C locale's
// LC_NUMERIC category: the thread's own locale when it set one (uselocale), else the process's
// (setlocale), so that a host that switched the process to a German locale has "2,5" read as 2.5
// and "2.5" as 2. A caller that needs the point whatever the host did passes a locale of its own
// to _wtof_l: _create_locale(LC_NUMERIC, "C") gives the classic one.
//
// Accepted text, as Microsoft documents atof/_wtof:
//     [whitespace] [sign] [digits] [point digits] [{e | E}[sign]digits]
// with at least one digit before or after the point. Reading stops at the first character that does
// not fit; text that does not begin with a number gives 0.0. The Universal CRT's implementation
// shares strtod's parser and so also takes "inf", "nan" and hexadecimal forms, but those lie
// outside the documented grammar, and the plug-in reads paper sizes from host settings where an
// infinite or not-a-number size must not come through: here they read as 0.0 ("0x10" as 0, the
// conversion stopping at the x). A value too large for a double gives ±HUGE_VAL and one too small
// gives 0 or a subnormal, with errno set to ERANGE, as strtod reports them.
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "trace/trace.h"

// What _create_locale makes: a POSIX locale with the asked category of the named locale and the
// others of the classic one.
struct PvwCrtLocale {
    locale_t locale;
};

namespace {

bool IsClassicSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

locale_t ClassicLocale() {
    static std::atomic<locale_t> classic{nullptr};
    locale_t cached = classic.load(std::memory_order_acquire);
    if (cached != nullptr) return cached;
    locale_t created = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (created == static_cast<locale_t>(0)) return nullptr;
    locale_t expected = nullptr;
    if (!classic.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
        freelocale(created);
        return expected;
    }
    return created;
}

// The decimal point a locale's LC_NUMERIC names (UTF-8 in the locales this system generates), as
// one UTF-16 unit; the point when it is none that one unit holds.
char16_t PointOf(const char* radix) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(radix);
    if (bytes == nullptr || bytes[0] == 0) return u'.';
    if (bytes[0] < 0x80) return bytes[1] == 0 ? static_cast<char16_t>(bytes[0]) : u'.';
    auto continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    if ((bytes[0] & 0xE0) == 0xC0 && continuation(bytes[1]) && bytes[2] == 0) {
        const unsigned unit = (bytes[0] & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
        return unit >= 0x80 ? static_cast<char16_t>(unit) : u'.';
    }
    if ((bytes[0] & 0xF0) == 0xE0 && continuation(bytes[1]) && continuation(bytes[2]) &&
        bytes[3] == 0) {
        const unsigned unit =
            (bytes[0] & 0x0Fu) << 12 | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        return unit >= 0x800 && !surrogate ? static_cast<char16_t>(unit) : u'.';
    }
    return u'.';
}

// Copies the longest prefix that fits the grammar, with point as its decimal point, into out as
// ASCII with "." in its place. Empty when there is no number.
void ScanNumber(const WCHAR* text, char16_t point, std::string& out) {
    const WCHAR* p = text;
    while (IsClassicSpace(*p)) ++p;
    if (*p == u'+' || *p == u'-') out.push_back(static_cast<char>(*p++));
    bool anyDigit = false;
    for (; IsDigit(*p); ++p, anyDigit = true) out.push_back(static_cast<char>(*p));
    if (*p == point) {
        out.push_back('.');
        for (++p; IsDigit(*p); ++p, anyDigit = true) out.push_back(static_cast<char>(*p));
    }
    if (!anyDigit) {
        out.clear();
        return;
    }
    if (*p == u'e' || *p == u'E') {
        // The exponent counts only with at least one digit; "1e" and "1e+" read as 1.
        const WCHAR* exponent = p + 1;
        if (*exponent == u'+' || *exponent == u'-') ++exponent;
        if (IsDigit(*exponent)) {
            for (; p != exponent; ++p) out.push_back(static_cast<char>(*p));
            for (; IsDigit(*p); ++p) out.push_back(static_cast<char>(*p));
        }
    }
}

double Convert(const WCHAR* text, char16_t point) {
    if (text == nullptr) {
        // The CRT's invalid-parameter path, without the handler that would end the process.
        errno = EINVAL;
        return 0.0;
    }
    try {
        std::string number;
        ScanNumber(text, point, number);
        if (number.empty()) return 0.0;
        const locale_t classic = ClassicLocale();
        if (classic == nullptr) return 0.0;
        // The scanned text holds only what the grammar allows, with the classic point, so
        // strtod_l reads all of it and nothing of its own extensions; it rounds correctly and
        // reports range errors.
        return strtod_l(number.c_str(), nullptr, classic);
    } catch (...) {
        // Only the copy of a very long digit string can fail (out of memory).
        errno = ENOMEM;
        return 0.0;
    }
}

// The mask of a category the Windows runtime has; 0 for any other.
int CategoryMask(int category) {
    switch (category) {
        case LC_ALL:
            return LC_ALL_MASK;
        case LC_COLLATE:
            return LC_COLLATE_MASK;
        case LC_CTYPE:
            return LC_CTYPE_MASK;
        case LC_MONETARY:
            return LC_MONETARY_MASK;
        case LC_NUMERIC:
            return LC_NUMERIC_MASK;
        case LC_TIME:
            return LC_TIME_MASK;
        default:
            return 0;
    }
}

}  // namespace

// The current C locale's point: nl_langinfo reads the thread's locale, or the process's when the
// thread has none of its own.
static double WtofUntraced(const WCHAR* text) {
    return Convert(text, PointOf(nl_langinfo(RADIXCHAR)));
}

// A null locale is the current one, as with the Windows runtime's _l functions.
static double WtofLUntraced(const WCHAR* text, _locale_t locale) {
    const char* radix =
        locale == nullptr ? nl_langinfo(RADIXCHAR) : nl_langinfo_l(RADIXCHAR, locale->locale);
    return Convert(text, PointOf(radix));
}

// Traced entries: one relaxed load while no test records calls or injects failures.
PVW_EXTERN_C double __cdecl _wtof(const WCHAR* text) {
    if (!pvw::trace::Engaged()) return WtofUntraced(text);
    pvw::trace::Call call("_wtof");
    const double result = WtofUntraced(text);
    call.Add("(%s) -> %.17g", pvw::trace::Call::Utf8(text).c_str(), result);
    return result;
}

// Recorded under its own name and with the locale's numeric category, so that a record tells a
// conversion in a locale of the caller's own from one in whatever locale the host set.
PVW_EXTERN_C double __cdecl _wtof_l(const WCHAR* text, _locale_t locale) {
    if (!pvw::trace::Engaged()) return WtofLUntraced(text, locale);
    pvw::trace::Call call("_wtof_l");
    const double result = WtofLUntraced(text, locale);
    const char* numeric =
        locale == nullptr ? "current" : nl_langinfo_l(NL_LOCALE_NAME(LC_NUMERIC), locale->locale);
    call.Add("(%s, locale:%s) -> %.17g", pvw::trace::Call::Utf8(text).c_str(), numeric, result);
    return result;
}

// Not recorded: a caller makes its locale once, and the record of a paint must not depend on
// whether an earlier one made it.
PVW_EXTERN_C _locale_t __cdecl _create_locale(int category, const char* name) {
    const int mask = CategoryMask(category);
    if (mask == 0 || name == nullptr) return nullptr;
    const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (classic == static_cast<locale_t>(0)) return nullptr;
    // newlocale frees the base it is given only when it succeeds.
    const locale_t made = newlocale(mask, name, classic);
    if (made == static_cast<locale_t>(0)) {
        freelocale(classic);
        return nullptr;
    }
    auto* result = new (std::nothrow) PvwCrtLocale{made};
    if (result == nullptr) freelocale(made);
    return result;
}

PVW_EXTERN_C void __cdecl _free_locale(_locale_t locale) {
    if (locale == nullptr) return;
    freelocale(locale->locale);
    delete locale;
}
