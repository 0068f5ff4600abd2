// Module-level kernel calls.
#include <dlfcn.h>
#include <windows.h>

PVW_EXTERN_C BOOL WINAPI DisableThreadLibraryCalls(HMODULE module) {
    // This layer delivers no thread notifications at all, so there is nothing to turn off; the call
    // still fails, as on Windows, for a handle that is not a loaded module's.
    Dl_info info{};
    if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fbase != module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
