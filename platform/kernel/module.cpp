// Module-level kernel calls.
#include <dlfcn.h>
#include <windows.h>

#include "trace/trace.h"

static BOOL DisableThreadLibraryCallsUntraced(HMODULE module) {
    // This layer delivers no thread notifications at all, so there is nothing to turn off; the call
    // still fails, as on Windows, for a handle that is not a loaded module's.
    Dl_info info{};
    if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fbase != module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Traced entry: one relaxed load while no test records calls or injects failures.
PVW_EXTERN_C BOOL WINAPI DisableThreadLibraryCalls(HMODULE module) {
    if (!pvw::trace::Engaged()) return DisableThreadLibraryCallsUntraced(module);
    pvw::trace::Call call("DisableThreadLibraryCalls");
    const BOOL result = call.injected() ? FALSE : DisableThreadLibraryCallsUntraced(module);
    call.Add("(%s) -> %d", pvw::trace::Call::Module(module).c_str(), result);
    return result;
}
