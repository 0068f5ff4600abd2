// The conversions between UTF-8 (fontconfig's strings) and UTF-16 (Windows' strings) of the text
// layer.
#ifndef PVW_PLATFORM_TEXT_UNICODE_H
#define PVW_PLATFORM_TEXT_UNICODE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace pvw::text {

// The code point at text[at], a surrogate pair taken as one; advances at past it. A lone
// surrogate is its own code point.
char32_t NextCodePoint(const char16_t* text, size_t length, size_t& at);

// Stops at the first malformed sequence.
std::u16string Utf16FromUtf8(const char* text);
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_UNICODE_H
