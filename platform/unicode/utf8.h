// The one UTF-8 encoder of the platform layer: the text layer's names for fontconfig, the file
// names of library loading and the call record all write code points with it.
#ifndef PVW_PLATFORM_UNICODE_UTF8_H
#define PVW_PLATFORM_UNICODE_UTF8_H

#include <string>

namespace pvw::unicode {

// Appends the UTF-8 form of one code point (a lone surrogate is written as its own three bytes).
inline void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace pvw::unicode

#endif  // PVW_PLATFORM_UNICODE_UTF8_H
