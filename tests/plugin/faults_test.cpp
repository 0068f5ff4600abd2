// Structured exceptions become members of the standard exception family that name the fault.
#include <gtest/gtest.h>

#include <exception>
#include <locale>
#include <string>
#include <typeinfo>

#include "plugin/faults/structured_exception.h"

namespace {

// Hands hand-built exception records to the translator, or straight to the exception's
// constructor, and checks the class, text and address that come out. No real fault is raised, so
// any code can be tried, and the address is that of a local variable. The parameterized test
// covers the mapping from code to class. The other two cover copying a caught exception and
// building the message under an unusual global locale.
struct FakeFault {
    EXCEPTION_RECORD record = {};
    EXCEPTION_POINTERS pointers = {};
    FakeFault(DWORD code, void* address) {
        record.ExceptionCode = code;
        record.ExceptionAddress = address;
        // Points into this same object, so a copy would still refer to the original's record. Pass
        // the address of a FakeFault that outlives the call.
        pointers.ExceptionRecord = &record;
    }
};

struct TranslationCase {
    DWORD code;
    const char* className;
    const char* what;
    // Differs from what() for the named classes: 0xC0000005 has the what() text "access
    // violation", while its message keeps the generic text with the code.
    const char* message;
};

void PrintTo(const TranslationCase& c, std::ostream* out) { *out << std::hex << "0x" << c.code; }

class Translation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(Translation, ThrowsTheFaultsClassWithAddressAndMessage) {
    const TranslationCase& c = GetParam();
    int marker = 0;
    FakeFault fault(c.code, &marker);
    try {
        TranslateStructuredException(c.code, &fault.pointers);
        FAIL() << "the translator returned";
    } catch (const std::exception& caught) {  // handlers written for the standard type see it
        const auto* translated = dynamic_cast<const structured_exception*>(&caught);
        ASSERT_NE(translated, nullptr);
        // typeid on the reference gives the class actually thrown, so a bare structured_exception
        // fails here where a named class is expected, though the handler accepts both.
        EXPECT_STREQ(typeid(caught).name(), c.className);
        EXPECT_STREQ(caught.what(), c.what);
        EXPECT_EQ(translated->message, c.message);
        EXPECT_EQ(translated->address, &marker);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Translation,
    ::testing::Values(TranslationCase{0xC0000005u, typeid(access_violation).name(),
                                      "access violation",
                                      "unspecified Structured Exception0xc0000005\n"},
                      TranslationCase{0xC0000094u, typeid(divide_by_zero).name(), "divide by zero",
                                      "unspecified Structured Exception0xc0000094\n"},
                      TranslationCase{0xC000008Eu, typeid(divide_by_zero).name(), "divide by zero",
                                      "unspecified Structured Exception0xc000008e\n"},
                      // Every other code is a plain structured_exception whose text is the message:
                      // no space before "0x", lower-case digits, no leading zeros, a final newline.
                      TranslationCase{0xC000001Du, typeid(structured_exception).name(),
                                      "unspecified Structured Exception0xc000001d\n",
                                      "unspecified Structured Exception0xc000001d\n"},
                      TranslationCase{0x80000002u, typeid(structured_exception).name(),
                                      "unspecified Structured Exception0x80000002\n",
                                      "unspecified Structured Exception0x80000002\n"},
                      TranslationCase{0x1u, typeid(structured_exception).name(),
                                      "unspecified Structured Exception0x1\n",
                                      "unspecified Structured Exception0x1\n"}));

TEST(StructuredException, ACopyKeepsItsClassAddressAndMessage) {
    int marker = 0;
    FakeFault fault(0xC0000094u, &marker);
    try {
        // Should the translator return, control falls out of the try block to the FAIL at the end;
        // the return in the handler is the only passing way out.
        TranslateStructuredException(0xC0000094u, &fault.pointers);
    } catch (const divide_by_zero& caught) {
        const divide_by_zero copy(caught);
        EXPECT_STREQ(copy.what(), "divide by zero");
        EXPECT_EQ(copy.address, caught.address);
        EXPECT_EQ(copy.message, caught.message);
        const structured_exception& asBase = copy;
        EXPECT_STREQ(asBase.what(), "divide by zero");  // what() stays virtual through the copy
        return;
    }
    FAIL() << "divide_by_zero was not thrown";
}

// A host may install a global locale that groups digits; the message must not change with it.
class GroupingEveryDigit : public std::numpunct<char> {
  protected:
    char do_thousands_sep() const override { return '\''; }
    // A group size of one, which repeats, would turn c000001d into c'0'0'0'0'0'1'd if the message
    // were formatted with the global locale.
    std::string do_grouping() const override { return "\1"; }
};

TEST(StructuredException, TheMessageIgnoresTheHostsGlobalLocale) {
    // The locale owns the facet and deletes it with the last locale that uses it.
    const std::locale grouping(std::locale::classic(), new GroupingEveryDigit);
    const std::locale previous = std::locale::global(grouping);
    int marker = 0;
    FakeFault fault(0xC000001Du, &marker);
    const structured_exception made(&fault.pointers);
    // Restored before the expectation, so the grouping locale is in force only while the exception
    // is built.
    std::locale::global(previous);
    EXPECT_EQ(made.message, "unspecified Structured Exception0xc000001d\n");
}

}  // namespace
