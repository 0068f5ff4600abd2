// The module entry of a plug-in built on this layer, linked into every plug-in library last. It
// does what the Windows loader and the CRT's DLL start-up do for a DLL: after the module's static
// initialisers have run, DllMain(DLL_PROCESS_ATTACH) on the loading thread; at unload,
// DllMain(DLL_PROCESS_DETACH) before the static destructors. It also marks every call through an
// export as a call into the plug-in, so that a hardware fault raised there is the plug-in's to
// contain, as a structured exception inside the DLL would be on Windows.
//
// The plug-in's own sources are compiled with their exports renamed to PvwModule_*; the names
// below are the ones the library exports.
#include <dlfcn.h>
#include <pvw_module.h>
#include <windows.h>

#define PVW_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
void* PvwModule_CreateObject(void);
int PvwModule_PaintImage(void* object, const void* settings, HDC target);
void PvwModule_ReleaseObject(void* object);
BOOL WINAPI PvwModule_DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
}

namespace {

// Marks the thread as inside the plug-in for the duration of one call. The inner functions catch
// everything themselves; the guard still leaves the mark right if anything ever unwinds.
class ModuleCallScope {
  public:
    ModuleCallScope() { PvwEnterModuleCall(); }
    ~ModuleCallScope() { PvwLeaveModuleCall(); }
    ModuleCallScope(const ModuleCallScope&) = delete;
    ModuleCallScope& operator=(const ModuleCallScope&) = delete;
};

HMODULE thisModule = nullptr;
bool processAttached = false;

// The module handle is the load base, as an HMODULE is on Windows.
HMODULE FindThisModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FindThisModule), &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

BOOL CallDllMain(DWORD reason) {
    ModuleCallScope scope;
    return PvwModule_DllMain(thisModule, reason, nullptr);
}

// This object is linked after all of the plug-in's objects, so its entries in .init_array run
// after every static initialiser of the plug-in and its .fini_array entry before every static
// destructor.
__attribute__((constructor)) void AttachModule() {
    thisModule = FindThisModule();
    PvwAttachModule(thisModule);
    processAttached = CallDllMain(DLL_PROCESS_ATTACH) != FALSE;
    // Windows answers a failed process attach with DLL_PROCESS_DETACH at once and unloads the
    // module. A constructor cannot make dlopen fail, so the module stays mapped, detached.
    if (!processAttached) CallDllMain(DLL_PROCESS_DETACH);
}

__attribute__((destructor)) void DetachModule() {
    if (processAttached) CallDllMain(DLL_PROCESS_DETACH);
    processAttached = false;
    PvwDetachModule(thisModule);
}

}  // namespace

PVW_MODULE_EXPORT void* PVW_CreateObject(void) {
    ModuleCallScope scope;
    return PvwModule_CreateObject();
}

PVW_MODULE_EXPORT int PVW_PaintImage(void* object, const void* settings, HDC target) {
    ModuleCallScope scope;
    return PvwModule_PaintImage(object, settings, target);
}

PVW_MODULE_EXPORT void PVW_ReleaseObject(void* object) {
    ModuleCallScope scope;
    PvwModule_ReleaseObject(object);
}

PVW_MODULE_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    ModuleCallScope scope;
    return PvwModule_DllMain(module, reason, reserved);
}
