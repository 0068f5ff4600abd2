/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: fontconfig decodes the UTF-8
 * side, NextCodePoint joins surrogate pairs on the UTF-16 side.
 */
#include "unicode.h"

#include <fontconfig/fontconfig.h>

#include "unicode/utf8.h"

namespace pvw::text {

// The caller must ensure at < length, since the first unit is read unchecked.
char32_t NextCodePoint(const char16_t* text, size_t length, size_t& at) {
    char32_t code = text[at++];
    if (code >= 0xD800 && code < 0xDC00 && at < length && text[at] >= 0xDC00 && text[at] < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (text[at++] - 0xDC00);
    }
    return code;
}

std::u16string Utf16FromUtf8(const char* text) {
    std::u16string result;
    if (text == nullptr) return result;
    const auto* bytes = reinterpret_cast<const FcChar8*>(text);
    while (*bytes != 0) {
        FcChar32 code = 0;
        // The 6 bounds one sequence, not the string; a sequence cut short by the NUL counts as
        // malformed.
        const int length = FcUtf8ToUcs4(bytes, &code, 6);
        if (length <= 0) break;
        bytes += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
    }
    return result;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size();) {
        pvw::unicode::AppendUtf8(result, NextCodePoint(text.data(), text.size(), i));
    }
    return result;
}

}  // namespace pvw::text
