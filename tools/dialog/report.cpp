/*
 * Converts UTF-16 text to UTF-8 and writes error messages as such to standard error, adding a
 * message box when the caller asks for one.
 */
#include "report.h"

#include <windows.h>

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call only measures. Because the length is passed explicitly, no terminating null
    // is counted and the string gets exactly the bytes of the text.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

void ReportError(const std::wstring& message, bool boxed) {
    // A program of the Windows subsystem has a standard error only when its parent handed it one.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        const std::string text = WideToUtf8(L"pvw-dialog: " + message + L"\n");
        DWORD written = 0;
        WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    if (boxed) MessageBoxW(nullptr, message.c_str(), L"Secret numbering", MB_OK | MB_ICONERROR);
}
