// The thread's last-error code, as kernel32 keeps it in the thread environment block: every thread
// has its own, functions that fail set it, and a successful call may leave it as it was.
#include <windows.h>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

PVW_EXTERN_C DWORD WINAPI GetLastError(void) { return lastError; }

PVW_EXTERN_C void WINAPI SetLastError(DWORD error) { lastError = error; }
