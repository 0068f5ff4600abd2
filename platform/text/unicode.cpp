#include "unicode.h"

#include <fontconfig/fontconfig.h>

namespace pvw::text {

char32_t NextCodePoint(const char16_t* text, size_t length, size_t& at) {
    char32_t code = text[at++];
    if (code >= 0xD800 && code < 0xDC00 && at < length && text[at] >= 0xDC00 && text[at] < 0xE000) {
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
        const char32_t c = NextCodePoint(text.data(), text.size(), i);
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return result;
}

}  // namespace pvw::text
