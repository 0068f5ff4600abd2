/*
 * Runs a program to its end or to a time limit and returns its exit code with what it wrote to
 * standard error. RunProgram builds the command line with Quoted, lets the child inherit a file as
 * its standard error, waits, and reads that file back with ReadFileBytes. The file has a fixed
 * name, so runs at the same time need different scratch folders.
 */
#include "child_program.h"

namespace dialog_test {

namespace {

// One argument of a command line as the C runtime splits it: quoted, with a quote or the
// backslashes before one escaped.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows their meaning: before a quote
        // they are doubled and one more escapes the quote, so a\"b becomes a\\\"b; before another
        // character they stay as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so trailing backslashes are doubled or they would escape it.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD read = 0;
    // Zero bytes read means the end of the file; a failed read also stops here and keeps the bytes
    // so far.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    CloseHandle(file);
    return bytes;
}

ProgramRun RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& scratchFolder, DWORD timeoutMilliseconds,
                      const std::wstring& folder,
                      const std::function<void(const PROCESS_INFORMATION&)>& whileRunning) {
    ProgramRun run;
    std::wstring commandLine = Quoted(program);
    for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);

    const std::wstring errorFile = scratchFolder + L"\\stderr.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    const HANDLE errors = CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errors == INVALID_HANDLE_VALUE) return run;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // The child has its own inherited handle; this one is closed whether or not the start
    // succeeded.
    CloseHandle(errors);
    if (!started) return run;
    // The time whileRunning takes does not count towards the limit.
    if (whileRunning) whileRunning(process);
    if (WaitForSingleObject(process.hProcess, timeoutMilliseconds) == WAIT_OBJECT_0) {
        run.ended = GetExitCodeProcess(process.hProcess, &run.exitCode) != FALSE;
    } else {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess does not wait for the process to be gone, and the error file is read
        // after this. Here ended stays false.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.errors = ReadFileBytes(errorFile);
    return run;
}

}  // namespace dialog_test
