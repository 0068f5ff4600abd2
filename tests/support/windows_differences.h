// The platform tests build for Windows too and run against Windows' own GDI, kernel32 and runtime
// (under Wine on the build machine). A case, or a part of one, that cannot hold there says why:
//
//   PVW_SKIP_ON_WINDOWS(reason)  the case is about this layer's own mechanics or limits (its
//                                environment settings, its counts, a format it does not make) or
//                                where the layer and Windows part ways; skipped in the Windows
//                                build.
//   PVW_SKIP_UNDER_WINE(reason)  Wine answers otherwise than Windows documents; skipped under Wine
//                                only, so that on Windows itself the case still runs.
//
// OnWindows() and UnderWine() guard a row of a table or a single check the same way; the reason
// goes in a comment beside the guard.
#ifndef PVW_TESTS_SUPPORT_WINDOWS_DIFFERENCES_H
#define PVW_TESTS_SUPPORT_WINDOWS_DIFFERENCES_H

#include <gtest/gtest.h>
#include <windows.h>

namespace test_support {

constexpr bool OnWindows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// Wine's ntdll exports a function no Windows has.
inline bool UnderWine() {
#ifdef _WIN32
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
#else
    return false;
#endif
}

}  // namespace test_support

#define PVW_SKIP_ON_WINDOWS(reason) \
    if (test_support::OnWindows()) GTEST_SKIP() << "on Windows: " << (reason)
#define PVW_SKIP_UNDER_WINE(reason) \
    if (test_support::UnderWine()) GTEST_SKIP() << "under Wine: " << (reason)

#endif  // PVW_TESTS_SUPPORT_WINDOWS_DIFFERENCES_H
