// Host strings that cannot be read to their end: a readable page followed by one that may not be
// touched at all. A string placed at the very end of the first page has no terminator before the
// second, so reading it faults part-way; a pointer to the second page faults at once.
#ifndef PVW_WINDOWS_TESTS_UNREADABLE_MEMORY_H
#define PVW_WINDOWS_TESTS_UNREADABLE_MEMORY_H

#include <windows.h>

#include <cwchar>

class UnreadableMemory {
  public:
    UnreadableMemory() {
        SYSTEM_INFO system = {};
        GetSystemInfo(&system);
        page_ = system.dwPageSize;
        base_ = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        if (base_ != nullptr && !VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &previous)) {
            VirtualFree(base_, 0, MEM_RELEASE);
            base_ = nullptr;
        }
    }
    ~UnreadableMemory() {
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
    }
    UnreadableMemory(const UnreadableMemory&) = delete;
    UnreadableMemory& operator=(const UnreadableMemory&) = delete;

    bool usable() const { return base_ != nullptr; }

    // The first character of the page that may not be read.
    const wchar_t* unreadable() const { return reinterpret_cast<const wchar_t*>(base_ + page_); }

    // The characters of text, without their terminator, ending where the unreadable page begins.
    const wchar_t* runningInto(const wchar_t* text) {
        const std::size_t length = std::wcslen(text);
        wchar_t* start = reinterpret_cast<wchar_t*>(base_ + page_) - length;
        std::wmemcpy(start, text, length);
        return start;
    }

  private:
    DWORD page_ = 0;
    unsigned char* base_ = nullptr;
};

#endif  // PVW_WINDOWS_TESTS_UNREADABLE_MEMORY_H
