// Faults that must not be translated end the process that raises them, so those cases run in a
// child copy of the test program: the child's top-level exception filter ends it with the
// exception code, which the parent reads as the exit code.
#ifndef PVW_WINDOWS_TESTS_CHILD_PROCESS_H
#define PVW_WINDOWS_TESTS_CHILD_PROCESS_H

#include <windows.h>

#include <string>

namespace child {

// The exit code of a child that finished without any exception reaching its top level.
constexpr DWORD kNoFault = 0x600D;
// The exit code of a child whose run did not go as set up (a missing export, say).
constexpr DWORD kSetUpFailed = 0xBAD;

inline LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Called first in the child: no error box, and an unhandled exception ends the process quietly.
inline void PrepareChild() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndWithExceptionCode);
}

// Runs this program again with "--child <mode>" and returns the child's exit code (or ~0u when it
// could not be started or did not end within a minute).
inline DWORD Run(const wchar_t* mode) {
    wchar_t program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return ~0u;
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --child " + mode;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return ~0u;
    DWORD exitCode = ~0u;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, ~0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

}  // namespace child

#endif  // PVW_WINDOWS_TESTS_CHILD_PROCESS_H
