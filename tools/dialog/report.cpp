#include "report.h"

#include <windows.h>

void ReportError(const std::wstring& message, bool boxed) {
    // A program of the Windows subsystem has a standard error only when its parent handed it one.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        const std::wstring line = L"pvw-dialog: " + message + L"\n";
        const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                             nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(),
                            size, nullptr, nullptr);
        DWORD written = 0;
        WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    if (boxed) MessageBoxW(nullptr, message.c_str(), L"Secret numbering", MB_OK | MB_ICONERROR);
}
