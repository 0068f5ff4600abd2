// A minimal test runner for the Windows host programs: no test framework is built for MinGW here,
// and these programs run under Wine or on Windows where only the system DLLs can be assumed.
#ifndef PVW_WINDOWS_TESTS_CHECK_H
#define PVW_WINDOWS_TESTS_CHECK_H

#include <cstdio>
#include <string>

namespace check {

struct Tally {
    int passed = 0;
    int failed = 0;
    int failuresInCurrent = 0;
    std::string current;
};

inline Tally& tally() {
    static Tally instance;
    return instance;
}

inline void Fail(const char* expression, const char* file, int line, const std::string& detail) {
    Tally& t = tally();
    ++t.failuresInCurrent;
    std::printf("  FAILED %s: %s (%s:%d)%s%s\n", t.current.c_str(), expression, file, line,
                detail.empty() ? "" : ": ", detail.c_str());
}

// Runs one test case; it passes when none of its checks failed and it threw nothing.
template <typename Body>
void Run(const char* name, Body body) {
    Tally& t = tally();
    t.current = name;
    t.failuresInCurrent = 0;
    try {
        body();
    } catch (...) {
        Fail("unexpected exception", __FILE__, __LINE__, "");
    }
    if (t.failuresInCurrent == 0) {
        ++t.passed;
        std::printf("  ok %s\n", name);
    } else {
        ++t.failed;
    }
    std::fflush(stdout);
}

inline std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

// Prints the closing line and gives the exit code.
inline int Finish() {
    const Tally& t = tally();
    std::printf("%d passed, %d failed\n", t.passed, t.failed);
    std::fflush(stdout);
    return t.failed == 0 ? 0 : 1;
}

}  // namespace check

#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) check::Fail(#condition, __FILE__, __LINE__, ""); \
    } while (false)

// Compares two unsigned values and shows both in hexadecimal when they differ (pixels, codes).
#define CHECK_HEX_EQ(expected, actual)                                                         \
    do {                                                                                       \
        const unsigned long long checkExpected = (expected);                                   \
        const unsigned long long checkActual = (actual);                                       \
        if (checkExpected != checkActual)                                                      \
            check::Fail(                                                                       \
                #actual " == " #expected, __FILE__, __LINE__,                                  \
                "expected " + check::Hex(checkExpected) + ", got " + check::Hex(checkActual)); \
    } while (false)

#endif  // PVW_WINDOWS_TESTS_CHECK_H
