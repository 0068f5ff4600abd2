// Wide text from the Windows calls as a std::u16string, the tests' string of wide text. The layer's
// WCHAR is char16_t; Windows' is wchar_t, of the same size and encoding.
#ifndef PVW_TESTS_SUPPORT_WIDE_TEXT_H
#define PVW_TESTS_SUPPORT_WIDE_TEXT_H

#include <windows.h>

#include <cstddef>
#include <string>

namespace test_support {

inline std::u16string Utf16(const WCHAR* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}
inline std::u16string Utf16(const WCHAR* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}
// A place to write wide text of the tests into a Windows structure's WCHAR array.
inline char16_t* Utf16Buffer(WCHAR* buffer) { return reinterpret_cast<char16_t*>(buffer); }

}  // namespace test_support

#endif  // PVW_TESTS_SUPPORT_WIDE_TEXT_H
