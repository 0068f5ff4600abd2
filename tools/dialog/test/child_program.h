// Programs the dialog test starts: the dialog and pvw-render, each waited for with a time limit.
#ifndef PVW_TOOLS_DIALOG_TEST_CHILD_PROGRAM_H
#define PVW_TOOLS_DIALOG_TEST_CHILD_PROGRAM_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace dialog_test {

struct ProgramRun {
    bool ended = false;  // false: could not start, or still running at the time limit (then killed)
    DWORD exitCode = 0;
    std::string errors;  // what it wrote to standard error
};

// Runs program with arguments in folder (the test's own current folder when empty), its standard
// error in a file of scratchFolder, and waits at most timeoutMilliseconds for it. whileRunning,
// when given, is called with the started process before the wait.
ProgramRun RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& scratchFolder, DWORD timeoutMilliseconds,
                      const std::wstring& folder = L"",
                      const std::function<void(const PROCESS_INFORMATION&)>& whileRunning = {});

// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

}  // namespace dialog_test

#endif  // PVW_TOOLS_DIALOG_TEST_CHILD_PROGRAM_H
