/*
 * Turns UTF-8 into UTF-16 in one pass, refusing the whole text at the first bad sequence. The lead
 * byte sets the length and the smallest code point allowed, continuation bytes add six bits each,
 * and the result is range-checked before it is appended.
 */
#include "tools/render/text_conversion.h"

#include <cstdint>

namespace pvw::render {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Above U+FFFF writes a surrogate pair: U+1F600 has offset 0xF600 and becomes 0xD83D, 0xDE00.
void AppendCodePoint(WideString& out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<WCHAR>(codePoint));
    } else {
        const uint32_t offset = codePoint - 0x10000;
        out.push_back(static_cast<WCHAR>(0xD800 + (offset >> 10)));
        out.push_back(static_cast<WCHAR>(0xDC00 + (offset & 0x3FF)));
    }
}

}  // namespace

std::optional<WideString> DecodeUtf8(std::string_view text, std::size_t& errorOffset) {
    WideString out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t codePoint = 0;
        uint32_t smallest = 0;  // below this the sequence is overlong
        if (lead < 0x80) {
            out.push_back(static_cast<WCHAR>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        } else {
            errorOffset = i;  // a continuation byte without a lead, or 0xF8 to 0xFF
            return std::nullopt;
        }
        // Must precede the loop, which reads length - 1 bytes past the lead.
        if (text.size() - i < length) {
            errorOffset = i;
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(byte)) {
                errorOffset = i;
                return std::nullopt;
            }
            // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        // C0 80, for instance, decodes to 0, below the smallest value 0x80 for two bytes.
        if (codePoint < smallest || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            errorOffset = i;
            return std::nullopt;
        }
        AppendCodePoint(out, codePoint);
        i += length;
    }
    return out;
}

}  // namespace pvw::render
