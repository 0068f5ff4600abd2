/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Each loop checks a whole
 * sequence, assembles its code point and passes it to the append helper of the other encoding. The
 * helpers check nothing, so a bad value has to be refused before it reaches them. On refusal the
 * partly built output is dropped, and only then is errorOffset written.
 */
#include "tools/host/text_encoding.h"

#include <cstdint>

namespace pvw::host {

namespace {

constexpr uint32_t kHighSurrogates = 0xD800;
constexpr uint32_t kLowSurrogates = 0xDC00;
constexpr uint32_t kAfterSurrogates = 0xE000;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Above U+FFFF, the 20 bits left after subtracting 0x10000 are split ten and ten: U+1F600 leaves
// 0xF600, which gives 0xD83D and 0xDE00.
void AppendUtf16(WideString& out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<WCHAR>(codePoint));
    } else {
        const uint32_t offset = codePoint - 0x10000;
        out.push_back(static_cast<WCHAR>(kHighSurrogates + (offset >> 10)));
        out.push_back(static_cast<WCHAR>(kLowSurrogates + (offset & 0x3FF)));
    }
}

// The lead byte takes the top bits and each continuation byte six more, so U+20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

}  // namespace

std::optional<WideString> Utf8ToUtf16(std::string_view text, std::size_t& errorOffset) {
    WideString out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes, and
    // four bytes yield two.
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
        // Must come before the loop below, which reads text[i + k] unchecked. The subtraction
        // cannot wrap, since i is below the size here.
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
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        // Well-shaped bytes can still carry a forbidden value: C0 80 gives 0, below 0x80; ED A0 80
        // gives 0xD800; F4 90 80 80 gives 0x110000.
        if (codePoint < smallest || codePoint > kLastCodePoint ||
            (codePoint >= kHighSurrogates && codePoint < kAfterSurrogates)) {
            errorOffset = i;
            return std::nullopt;
        }
        AppendUtf16(out, codePoint);
        i += length;
    }
    return out;
}

std::optional<std::string> Utf16ToUtf8(WideStringView text, std::size_t& errorOffset) {
    std::string out;
    // A starting size only: one unit can need three bytes, so the string may still grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t codePoint = static_cast<uint16_t>(text[i]);
        if (IsLowSurrogate(text[i])) {
            errorOffset = i;  // a low surrogate without a high one before it
            return std::nullopt;
        }
        if (IsHighSurrogate(text[i])) {
            // The end test comes first, so text[i + 1] is read only when it exists.
            if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) {
                errorOffset = i;
                return std::nullopt;
            }
            const uint32_t low = static_cast<uint16_t>(text[i + 1]);
            // Undoes the split in AppendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            codePoint = 0x10000 + ((codePoint - kHighSurrogates) << 10) + (low - kLowSurrogates);
            // Steps over the low half, which the next turn would otherwise refuse as unpaired.
            ++i;
        }
        AppendUtf8(out, codePoint);
    }
    return out;
}

// The offset is discarded, so a caller cannot tell refused text from empty text.
std::string Utf8Of(WideStringView text) {
    std::size_t errorOffset = 0;
    return Utf16ToUtf8(text, errorOffset).value_or(std::string());
}

}  // namespace pvw::host
