/*
 * Turns a structured exception into a C++ throw: the translator picks a class by fault code, and
 * the base constructor copies the fault address and formats the code as text. The two specific
 * classes pass through that same constructor, so their message still holds the code although their
 * what() returns a fixed phrase. The exception keeps no pointer to the record itself.
 */
#include "plugin/faults/structured_exception.h"

#include <locale>
#include <sstream>

namespace {

const EXCEPTION_RECORD* RecordOf(const EXCEPTION_POINTERS* pointers) {
    return pointers != nullptr ? pointers->ExceptionRecord : nullptr;
}

// A missing record counts as code 0 and ends in 0x0; code 0xC00000FD ends in 0xc00000fd.
std::string DescribeCode(const EXCEPTION_RECORD* record) {
    const unsigned int code =
        record != nullptr ? static_cast<unsigned int>(record->ExceptionCode) : 0u;
    std::ostringstream text;
    // A stream takes the global locale, which the host may have set to one that groups digits.
    text.imbue(std::locale::classic());
    text << "unspecified Structured Exception"
         << "0x" << std::hex << std::nouppercase << std::noshowbase << code << std::endl;
    return text.str();
}

}  // namespace

structured_exception::structured_exception(const EXCEPTION_POINTERS* pointers)
    : std::exception(),
      address(RecordOf(pointers) != nullptr ? RecordOf(pointers)->ExceptionAddress : nullptr),
      message(DescribeCode(RecordOf(pointers))) {}

// The returned pointer is valid only while this object lives and message is unchanged.
const char* structured_exception::what() const noexcept { return message.c_str(); }

access_violation::access_violation(const EXCEPTION_POINTERS* pointers)
    : structured_exception(pointers) {}

const char* access_violation::what() const noexcept { return "access violation"; }

divide_by_zero::divide_by_zero(const EXCEPTION_POINTERS* pointers)
    : structured_exception(pointers) {}

const char* divide_by_zero::what() const noexcept { return "divide by zero"; }

// The class follows from code alone, so null pointers still throw the matching type, with a null
// address.
void __cdecl TranslateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            throw access_violation(pointers);
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            throw divide_by_zero(pointers);
        default:
            throw structured_exception(pointers);
    }
}
