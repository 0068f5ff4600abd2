/*
 * Parses a script of one command a line and plays it on the settings dialog's own controls by
 * sending them the messages that keys and clicks produce. Read checks each line's form and fills
 * the command list before any window is touched; Run then walks that list and stops at the first
 * command that fails. Captures are copied from a window's DC into BMP files. The log grows in
 * memory and reaches the disk last, once all commands have succeeded.
 */
#include "script.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "dib.h"
#include "preview_control.h"
#include "report.h"
#include "resource.h"
#include "settings_dialog.h"

namespace {

// Appends the file to bytes in chunks of up to 4096 until a read succeeds with zero bytes, which
// is how ReadFile signals the end of a file. After a failed read, the chunks before it stay in
// bytes.
bool ReadFileText(const std::wstring& path, std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    char buffer[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0) break;
        bytes.append(buffer, read);
    }
    CloseHandle(file);
    return ok;
}

// Replaces a file of the same name. A short write counts as a failure too.
bool WriteFileBytes(const std::wstring& path, const void* bytes, std::size_t size) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
    CloseHandle(file);
    // Keeps a cut-off file from passing for a whole one. The handle shares nothing, so it has to
    // be closed before the delete.
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

// Empty input returns early, leaving text as it was, because MultiByteToWideChar fails on a length
// of zero and that would look like malformed UTF-8.
bool Utf8ToWide(const std::string& bytes, std::wstring& text) {
    if (bytes.empty()) return true;
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    if (size == 0) return false;
    text.assign(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        text.data(), size);
    return true;
}

// Zero means that the verb names no edit. Read and Run both test for it, so no control used here
// may have the identifier 0.
int EditOf(const std::wstring& verb) {
    if (verb == L"number") return IDC_NUMBER;
    if (verb == L"width") return IDC_WIDTH;
    if (verb == L"height") return IDC_HEIGHT;
    return 0;
}

int ListOf(const std::wstring& verb) {
    if (verb == L"colour") return IDC_COLOUR;
    if (verb == L"density") return IDC_DENSITY;
    if (verb == L"size") return IDC_NUMBER_SIZE;
    return 0;
}

bool ParseSize(const std::wstring& text, int& width, int& height) {
    // The third conversion is there to catch trailing text: "800 600" converts two items and
    // passes, while "800 600x" converts three and is refused. A trailing space is refused as well,
    // since %lc does not skip blanks.
    wchar_t end = 0;
    return swscanf(text.c_str(), L"%d %d%lc", &width, &height, &end) == 2 && width > 0 &&
           height > 0;
}

// A capture's name becomes a file name in the output folder.
bool IsFileName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
}

// Replaces the edit's text as typing does: the whole text selected, then each character typed
// over it, so that the edit notifies its parent (EN_CHANGE) at every keystroke.
bool Type(HWND edit, const std::wstring& text) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // Deletes the selection explicitly, so that an empty text clears the edit too.
    SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    for (const wchar_t unit : text) SendMessageW(edit, WM_CHAR, unit, 1);
    // Room for the text, the null and one character more. For "12" the buffer holds 4, so an edit
    // showing "123" is read as "123" and differs; with one less it would be cut to "12" and seem
    // to match.
    std::wstring shown(text.size() + 2, L'\0');
    shown.resize(static_cast<std::size_t>(
        GetWindowTextW(edit, shown.data(), static_cast<int>(shown.size()))));
    return shown == text;
}

// Moves a drop-down list's selection to label with the arrow keys, one item a key, as a user
// does; the list notifies its parent (CBN_SELCHANGE) at every step.
bool Choose(HWND list, const std::wstring& label) {
    // Starting at -1 searches the list from its top, and only a whole label matches, though
    // without regard to case.
    const LRESULT target = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(label.c_str()));
    if (target == CB_ERR) return false;
    LRESULT current = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // With nothing selected the current index is CB_ERR, which is -1 and so below any target: the
    // first key goes down. From item 0 to item 2 takes two keys.
    while (current != target) {
        SendMessageW(list, WM_KEYDOWN, current < target ? VK_DOWN : VK_UP, 1);
        const LRESULT moved = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // A key that moves nothing would otherwise keep this loop running forever.
        if (moved == current) return false;
        current = moved;
    }
    return true;
}

// The pixels dc shows in the rectangle of width x height at its origin, as the bytes of a 32-bit
// top-down BMP file. Empty when they cannot be read.
std::string BitmapFileOf(HDC dc, int width, int height) {
    if (width <= 0 || height <= 0) return std::string();
    const BITMAPINFO info = TopDownDib32(width, height);
    void* bits = nullptr;
    const HDC memory = CreateCompatibleDC(dc);
    const HBITMAP bitmap = memory != nullptr
                               ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                               : nullptr;
    std::string file;
    if (bitmap != nullptr) {
        const HGDIOBJ displaced = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY)) {
            // GDI may batch its calls, so the copy must be flushed before the DIB section's memory
            // is read directly.
            GdiFlush();
            // Rows of 4-byte pixels are already aligned as BMP requires, so there is no padding to
            // add. A 100 x 50 picture has 20000 bytes of pixels after 54 bytes of headers, 20054
            // in all.
            const std::size_t pixels = static_cast<std::size_t>(width) * height * 4;
            BITMAPFILEHEADER header{};
            header.bfType = 0x4D42;  // "BM"
            header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
            header.bfSize = static_cast<DWORD>(header.bfOffBits + pixels);
            file.assign(reinterpret_cast<const char*>(&header), sizeof header);
            file.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
            file.append(static_cast<const char*>(bits), pixels);
        }
        // The bitmap has to leave the DC before it can be deleted.
        SelectObject(memory, displaced);
        DeleteObject(bitmap);
    }
    if (memory != nullptr) DeleteDC(memory);
    return file;
}

// Writes what the window's DC shows (its client area, or the whole window) as NAME.bmp in folder.
// False with error set when the pixels cannot be read or the file cannot be written.
bool CaptureWindow(HWND window, bool whole, const std::wstring& path, std::wstring& error) {
    RECT area;
    if (whole) {
        GetWindowRect(window, &area);
        // A window DC has its origin at the window's own corner, not the screen's. After the
        // shift, right and bottom are the width and height: a window from 100 to 480 across gives
        // 380.
        OffsetRect(&area, -area.left, -area.top);
    } else {
        GetClientRect(window, &area);
    }
    const HDC dc = whole ? GetWindowDC(window) : GetDC(window);
    const std::string file = dc != nullptr ? BitmapFileOf(dc, area.right, area.bottom) : "";
    if (dc != nullptr) ReleaseDC(window, dc);
    if (file.empty()) {
        error = L"cannot read the " + std::to_wstring(area.right) + L"x" +
                std::to_wstring(area.bottom) + L" pixels of the window";
        return false;
    }
    if (!WriteFileBytes(path, file.data(), file.size())) {
        error = L"cannot write " + path;
        return false;
    }
    return true;
}

std::wstring AwarenessOf(HWND window) {
    // Version 2 must be tested by comparison first, because the awareness value below is the same
    // for both per-monitor versions.
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
    if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        return L"per-monitor-v2";
    }
    switch (GetAwarenessFromDpiAwarenessContext(context)) {
        case DPI_AWARENESS_PER_MONITOR_AWARE:
            return L"per-monitor";
        case DPI_AWARENESS_SYSTEM_AWARE:
            return L"system";
        case DPI_AWARENESS_UNAWARE:
            return L"unaware";
        default:
            return L"unknown";
    }
}

}  // namespace

// Replaces the commands of an earlier Read. When a line is refused, those before it remain in the
// list, so Run must not follow a false result.
bool Script::Read(const std::wstring& file, const std::wstring& outputFolder, std::wstring& error) {
    std::string bytes;
    std::wstring text;
    if (!ReadFileText(file, bytes)) {
        error = L"cannot read the script " + file;
        return false;
    }
    if (!Utf8ToWide(bytes, text)) {
        error = L"the script " + file + L" is not UTF-8";
        return false;
    }
    outputFolder_ = outputFolder;
    if (!outputFolder_.empty() && outputFolder_.back() != L'\\' && outputFolder_.back() != L'/') {
        outputFolder_ += L'\\';
    }
    commands_.clear();
    std::size_t start = 0;
    // The counter is stepped in the loop header, so skipped blank and comment lines count too and
    // the number in an error matches the script.
    for (int line = 1; start < text.size(); ++line) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring content = text.substr(start, end - start);
        start = end + 1;
        if (!content.empty() && content.back() == L'\r') content.pop_back();
        if (content.empty() || content[0] == L'#') continue;
        const std::size_t space = content.find(L' ');
        // Only the first space splits: "resize 800 600" gives the verb "resize" and the argument
        // "800 600". A line without a space is all verb.
        Command command{content.substr(0, space),
                        space == std::wstring::npos ? L"" : content.substr(space + 1)};
        // ParseSize also stores the width and height that Run uses later. Labels and edit texts
        // are not checked here, as only the controls can tell whether they accept them; a wrong
        // label fails in Run.
        const bool known = EditOf(command.verb) != 0 || ListOf(command.verb) != 0 ||
                           (command.verb == L"orientation" && (command.argument == L"portrait" ||
                                                               command.argument == L"landscape")) ||
                           (command.verb == L"resize" &&
                            ParseSize(command.argument, command.width, command.height)) ||
                           ((command.verb == L"capture" || command.verb == L"screenshot") &&
                            IsFileName(command.argument));
        if (!known) {
            error = L"script line " + std::to_wstring(line) + L": not a command: " + content;
            return false;
        }
        commands_.push_back(command);
    }
    return true;
}

int Script::Run(HWND dialog) const {
    // A modal dialog shows itself once its first messages are handled; this one was posted before
    // that, and the window DC of a window that is not on the screen shows nothing.
    if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    const HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
    std::string log = WideToUtf8(L"dpi-awareness " + AwarenessOf(dialog) + L" dpi " +
                                 std::to_wstring(GetDpiForWindow(dialog)) + L"\n");
    // SendMessageW returns after the control has handled the message, so the commands take effect
    // in order. The loop pumps no messages itself; captures and screenshots therefore force the
    // pending paint.
    for (const Command& command : commands_) {
        bool done = true;
        std::wstring error;
        if (const int edit = EditOf(command.verb); edit != 0) {
            done = Type(GetDlgItem(dialog, edit), command.argument);
        } else if (const int list = ListOf(command.verb); list != 0) {
            done = Choose(GetDlgItem(dialog, list), command.argument);
        } else if (command.verb == L"orientation") {
            const int button = command.argument == L"landscape" ? IDC_LANDSCAPE : IDC_PORTRAIT;
            // A simulated click notifies the parent as a real one does, which merely setting the
            // check would not.
            SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
            done = IsDlgButtonChecked(dialog, button) == BST_CHECKED;
        } else if (command.verb == L"resize") {
            // The size is that of the whole window with its frame, in pixels. SWP_NOMOVE makes the
            // two zeros of the position irrelevant.
            done = SetWindowPos(dialog, nullptr, 0, 0, command.width, command.height,
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
        } else if (command.verb == L"capture") {
            // The change is on the screen once the control has handled its WM_PAINT.
            UpdateWindow(preview);
            done = CaptureWindow(preview, false, outputFolder_ + command.argument + L".bmp", error);
            // Read after the forced paint, so the record includes it. The log line holds name,
            // width, height, paint count, result and milliseconds, such as "first 300 200 4 1
            // 2.500".
            const PreviewPaintRecord record = GetPreviewPaintRecord(preview);
            char milliseconds[32];
            std::snprintf(milliseconds, sizeof milliseconds, " %.3f\n", record.milliseconds);
            log += WideToUtf8(command.argument) + " " + std::to_string(record.size.cx) + " " +
                   std::to_string(record.size.cy) + " " + std::to_string(record.paints) + " " +
                   std::to_string(record.result) + milliseconds;
        } else if (command.verb == L"screenshot") {
            // The picture of a guide: the same every time, so without the time of the last paint.
            SendMessageW(dialog, kHidePaintTimes, 0, 0);
            // RDW_UPDATENOW has the frame, the dialog and its children painted before the call
            // returns, so that the capture finds them finished.
            RedrawWindow(dialog, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            done = CaptureWindow(dialog, true, outputFolder_ + command.argument + L".bmp", error);
        }
        if (command.verb == L"capture" || command.verb == L"screenshot") {
            // Longer status texts are cut to 127 characters and the null.
            wchar_t status[128] = {};
            GetDlgItemTextW(dialog, IDC_STATUS, status, 128);
            log += "status " + WideToUtf8(command.argument + L" " + status) + "\n";
        }
        // Stopping here leaves the pictures already written in the folder but writes no log.
        if (!done) {
            ReportError(L"script command " + command.verb + L" " + command.argument + L" failed" +
                            (error.empty() ? L"" : L": " + error),
                        false);
            return kCommandFailed;
        }
    }
    if (!WriteFileBytes(outputFolder_ + L"log.txt", log.data(), log.size())) {
        ReportError(L"cannot write " + outputFolder_ + L"log.txt", false);
        return kCommandFailed;
    }
    return 0;
}
