// UTF-8, as command lines, files and messages carry text, and UTF-16, as the plug-in reads it.
// Both directions are strict: malformed text is refused, never repaired, so that a host hands the
// plug-in exactly the characters it was given or says why it cannot.
#ifndef PVW_TOOLS_HOST_TEXT_ENCODING_H
#define PVW_TOOLS_HOST_TEXT_ENCODING_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A wide literal of WCHAR: char16_t on the platform layer, wchar_t (L"...") on Windows; both hold
// UTF-16 code units.
#if defined(_WIN32)
#define PVW_HOST_WIDE(text) L##text
#else
#define PVW_HOST_WIDE(text) u##text
#endif

namespace pvw::host {

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;

// The halves of a surrogate pair: a high surrogate (U+D800 to U+DBFF) comes first, a low one
// (U+DC00 to U+DFFF) second, and together they stand for one code point above U+FFFF.
constexpr bool IsHighSurrogate(WCHAR unit) {
    return static_cast<std::uint16_t>(unit) >= 0xD800 && static_cast<std::uint16_t>(unit) <= 0xDBFF;
}
constexpr bool IsLowSurrogate(WCHAR unit) {
    return static_cast<std::uint16_t>(unit) >= 0xDC00 && static_cast<std::uint16_t>(unit) <= 0xDFFF;
}

// Decodes UTF-8. Overlong forms, UTF-16 surrogates (U+D800 to U+DFFF), code points above
// U+10FFFF, lead bytes without their continuation bytes and stray continuation bytes are refused:
// the result is empty and errorOffset is the byte where the bad sequence starts.
std::optional<WideString> Utf8ToUtf16(std::string_view text, std::size_t& errorOffset);

// Encodes UTF-16. An unpaired surrogate is refused: the result is empty and errorOffset is the
// code unit where it stands.
std::optional<std::string> Utf16ToUtf8(WideStringView text, std::size_t& errorOffset);

// UTF-8 of text known to be well formed, such as the public header's words and keys; empty for
// text that is not.
std::string Utf8Of(WideStringView text);

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_TEXT_ENCODING_H
