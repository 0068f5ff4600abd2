// Codes and pixel words read best in hexadecimal: the tests compare them as "0x..." text, so that
// a failure shows both values the way Windows documents them (0xc0000005, 0x7f7f7f).
#ifndef PVW_WINDOWS_TESTS_HEX_TEXT_H
#define PVW_WINDOWS_TESTS_HEX_TEXT_H

#include <cstdio>
#include <string>

inline std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

#endif  // PVW_WINDOWS_TESTS_HEX_TEXT_H
