// The host's text conversions: UTF-8 as command lines and files carry it, UTF-16 as the plug-in
// reads it. Both refuse malformed text and say where it starts.
#include "tools/host/text_encoding.h"

#include <gtest/gtest.h>

namespace pvw::host {
namespace {

// A row with an expected value is a success case and leaves errorOffset at its default, since the
// offset is compared only for refused rows.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<WideString> expected;  // nothing: refused
    std::size_t errorOffset = 0;
};

// The offset counts bytes and points at the start of the malformed sequence, not at the byte that
// reveals the fault: E2 28 A1 goes wrong at its second byte but is reported at 0, and "xy" before
// a surrogate gives 2.
TEST(Utf8ToUtf16Test, AcceptsWellFormedTextAndRefusesEverythingElse) {
    const Utf8Case cases[] = {
        {"empty", "", WideString()},
        {"ascii", "abc=1", WideString(u"abc=1")},
        {"two bytes", "\xC3\xA4", WideString(u"\u00E4")},
        {"three bytes", "\xE2\x82\xAC", WideString(u"\u20AC")},
        {"last before surrogates", "\xED\x9F\xBF", WideString(u"\uD7FF")},
        {"first after surrogates", "\xEE\x80\x80", WideString(u"\uE000")},
        {"four bytes become a pair", "\xF0\x9D\x84\x9E", WideString(u"\U0001D11E")},
        {"highest code point", "\xF4\x8F\xBF\xBF", WideString(u"\U0010FFFF")},
        {"overlong slash", "a\xC0\xAF", std::nullopt, 1},
        {"overlong two bytes", "\xC1\xBF", std::nullopt, 0},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt, 0},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", std::nullopt, 0},
        {"high surrogate", "\xED\xA0\x80", std::nullopt, 0},
        {"low surrogate", "xy\xED\xBF\xBF", std::nullopt, 2},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 0},
        {"lead byte F5", "\xF5\x80\x80\x80", std::nullopt, 0},
        {"byte FF", "\xFF", std::nullopt, 0},
        {"stray continuation", "ab\x80", std::nullopt, 2},
        {"truncated at the end", "\xF0\x9D\x84", std::nullopt, 0},
        {"continuation missing", "\xE2\x28\xA1", std::nullopt, 0},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 99, so a refusal that leaves the offset unwritten fails the comparison
        // below.
        std::size_t offset = 99;
        const std::optional<WideString> decoded = Utf8ToUtf16(c.bytes, offset);
        // A mismatch ends the whole test here, which keeps the dereference below from reaching an
        // empty optional.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*decoded, *c.expected);
        } else {
            EXPECT_EQ(offset, c.errorOffset);
        }
    }
}

// Here errorOffset counts 16-bit units, not bytes.
struct Utf16Case {
    const char* name;
    WideString units;
    std::optional<std::string> expected;  // nothing: refused
    std::size_t errorOffset = 0;
};

// A refusal is reported at the first unpaired unit, even when a good pair follows: D800 D800 DC00
// gives 0, although its last two units would form a pair.
TEST(Utf16ToUtf8Test, EncodesEveryLengthAndRefusesUnpairedSurrogates) {
    const Utf16Case cases[] = {
        {"empty", WideString(), ""},
        {"ascii", u"key=1", "key=1"},
        {"last of one byte", u"\u007F", "\x7F"},
        {"first of two bytes", u"\u0080", "\xC2\x80"},
        {"last of two bytes", u"\u07FF", "\xDF\xBF"},
        {"first of three bytes", u"\u0800", "\xE0\xA0\x80"},
        {"last before surrogates", u"\uD7FF", "\xED\x9F\xBF"},
        {"first after surrogates", u"\uE000", "\xEE\x80\x80"},
        {"last of three bytes", u"\uFFFF", "\xEF\xBF\xBF"},
        {"a pair becomes four bytes", u"\U0001D11E", "\xF0\x9D\x84\x9E"},
        {"first pair", u"\U00010000", "\xF0\x90\x80\x80"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"high surrogate at the end", WideString(u"ab") + WCHAR(0xD800), std::nullopt, 2},
        {"high surrogate before a letter", WideString(1, WCHAR(0xDBFF)) + u"x", std::nullopt, 0},
        {"two high surrogates", WideString{WCHAR(0xD800), WCHAR(0xD800), WCHAR(0xDC00)},
         std::nullopt, 0},
        {"low surrogate alone", WideString(u"x") + WCHAR(0xDC00), std::nullopt, 1},
        {"pair reversed", WideString{WCHAR(0xDC00), WCHAR(0xD800)}, std::nullopt, 0},
    };
    for (const Utf16Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t offset = 99;
        const std::optional<std::string> encoded = Utf16ToUtf8(c.units, offset);
        ASSERT_EQ(encoded.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*encoded, *c.expected);
        } else {
            EXPECT_EQ(offset, c.errorOffset);
        }
    }
}

// Every code point a host can be given survives the way there and back: the two directions agree
// at every boundary of the encodings, not only at the cases above.
TEST(TextEncodingTest, EveryCodePointGoesThereAndBack) {
    // The counter needs more than 16 bits to pass 0x10FFFF and end the loop.
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        // Surrogate values are not characters in their own right, and both directions refuse them
        // alone, as the tables above check.
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        WideString units;
        if (code < 0x10000) {
            units.push_back(static_cast<WCHAR>(code));
        } else {
            // The pair is worked out here independently of the functions under test. For U+1D11E,
            // 0x1D11E - 0x10000 = 0xD11E; its upper ten bits, 0x34, give 0xD834, and its lower
            // ten, 0x11E, give 0xDD1E.
            units.push_back(static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
        std::size_t offset = 0;
        const std::optional<std::string> bytes = Utf16ToUtf8(units, offset);
        // The cast makes the message show the code point as a number, and the assertion stops at
        // the first failure instead of reporting up to a million.
        ASSERT_TRUE(bytes.has_value()) << std::hex << static_cast<uint32_t>(code);
        const std::optional<WideString> back = Utf8ToUtf16(*bytes, offset);
        ASSERT_TRUE(back.has_value()) << std::hex << static_cast<uint32_t>(code);
        // This compares units only, so an error that both directions share could cancel out; the
        // exact bytes are pinned by the tables above.
        ASSERT_EQ(*back, units) << std::hex << static_cast<uint32_t>(code);
    }
}

}  // namespace
}  // namespace pvw::host
