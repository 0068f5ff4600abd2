// _wtof with the classic locale's rules, whatever the process locale is: the plug-in replaces the
// user's decimal separator by "." itself before converting, so the conversion must never depend on
// setlocale.
//
// Accepted text, as Microsoft documents atof/_wtof:
//     [whitespace] [sign] [digits] [.digits] [{e | E}[sign]digits]
// with at least one digit before or after the point. Reading stops at the first character that does
// not fit; text that does not begin with a number gives 0.0. The Universal CRT's implementation
// shares strtod's parser and so also takes "inf", "nan" and hexadecimal forms, but those lie
// outside the documented grammar, and the plug-in reads paper sizes from host settings where an
// infinite or not-a-number size must not come through: here they read as 0.0 ("0x10" as 0, the
// conversion stopping at the x). A value too large for a double gives ±HUGE_VAL and one too small
// gives 0 or a subnormal, with errno set to ERANGE, as strtod reports them.
#include <errno.h>
#include <locale.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "trace/trace.h"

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

// Copies the longest prefix that fits the grammar, as ASCII, into out. Empty when there is no
// number.
void ScanNumber(const WCHAR* text, std::string& out) {
    const WCHAR* p = text;
    while (IsClassicSpace(*p)) ++p;
    if (*p == u'+' || *p == u'-') out.push_back(static_cast<char>(*p++));
    bool anyDigit = false;
    for (; IsDigit(*p); ++p, anyDigit = true) out.push_back(static_cast<char>(*p));
    if (*p == u'.') {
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

}  // namespace

static double WtofUntraced(const WCHAR* text) {
    if (text == nullptr) {
        // The CRT's invalid-parameter path, without the handler that would end the process.
        errno = EINVAL;
        return 0.0;
    }
    try {
        std::string number;
        ScanNumber(text, number);
        if (number.empty()) return 0.0;
        const locale_t classic = ClassicLocale();
        if (classic == nullptr) return 0.0;
        // The scanned text holds only what the grammar allows, so strtod_l reads all of it and
        // nothing of its own extensions; it rounds correctly and reports range errors.
        return strtod_l(number.c_str(), nullptr, classic);
    } catch (...) {
        // Only the copy of a very long digit string can fail (out of memory).
        errno = ENOMEM;
        return 0.0;
    }
}

// Traced entry: one relaxed load while no test records calls or injects failures.
PVW_EXTERN_C double __cdecl _wtof(const WCHAR* text) {
    if (!pvw::trace::Engaged()) return WtofUntraced(text);
    pvw::trace::Call call("_wtof");
    const double result = WtofUntraced(text);
    call.Add("(%s) -> %.17g", pvw::trace::Call::Utf8(text).c_str(), result);
    return result;
}
