// The module entry of a plug-in built on this layer, linked into every plug-in library last. It
// does what the Windows loader and the CRT's DLL start-up do for a DLL: after the module's static
// initialisers have run, DllMain(DLL_PROCESS_ATTACH) on the loading thread; at unload,
// DllMain(DLL_PROCESS_DETACH) before the static destructors.
//
// It knows nothing else of the library it is linked into. Which names the library exports is its
// export list's business, and whether a hardware fault is the module's to contain is decided from
// the faulting thread's stack (a frame of the module lies on it), so no call into the module needs
// wrapping.
#include <dlfcn.h>
#include <pvw_module.h>
#include <windows.h>

// The library's own entry point, if it has one. Weak: a DLL without a DllMain gets the runtime's,
// which does nothing and succeeds. The library is linked so that its references to its own exports
// bind to its own definitions.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
    __attribute__((weak));

namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

HMODULE thisModule = nullptr;
EntryPoint entryPoint = nullptr;
bool processAttached = false;

// The module handle is the load base, as an HMODULE is on Windows.
HMODULE LoadBaseOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// A library without a DllMain of its own leaves the weak reference free, and the dynamic linker may
// fill it with another module's: that one is not this library's entry point.
EntryPoint FindEntryPoint() {
    const EntryPoint candidate = &DllMain;
    if (candidate == nullptr) return nullptr;
    return LoadBaseOf(reinterpret_cast<const void*>(candidate)) == thisModule ? candidate : nullptr;
}

BOOL CallDllMain(DWORD reason) {
    if (entryPoint == nullptr) return TRUE;
    return entryPoint(thisModule, reason, nullptr);
}

// This object is linked after all of the plug-in's objects, so its entries in .init_array run
// after every static initialiser of the plug-in and its .fini_array entry before every static
// destructor.
__attribute__((constructor)) void AttachModule() {
    thisModule = LoadBaseOf(reinterpret_cast<const void*>(&AttachModule));
    entryPoint = FindEntryPoint();
    PvwAttachModule(thisModule);
    processAttached = CallDllMain(DLL_PROCESS_ATTACH) != FALSE;
    // Windows answers a failed process attach with DLL_PROCESS_DETACH at once and unloads the
    // module. A constructor cannot make dlopen fail: LoadLibraryW is told instead, and fails the
    // load; a library opened by other means stays mapped, detached.
    if (!processAttached) {
        CallDllMain(DLL_PROCESS_DETACH);
        PvwRefuseModule(thisModule);
    }
}

__attribute__((destructor)) void DetachModule() {
    if (processAttached) CallDllMain(DLL_PROCESS_DETACH);
    processAttached = false;
    PvwDetachModule(thisModule);
}

}  // namespace
