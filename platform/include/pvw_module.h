// How a plug-in module built on this platform layer meets the layer. The module-entry object linked
// into each plug-in calls the attach and detach functions; hosts and plug-in code never do.
#ifndef PVW_PLATFORM_MODULE_H
#define PVW_PLATFORM_MODULE_H

#include <windows.h>

PVW_BEGIN_C
// Installs the layer's fault handlers (idempotent, counted) when a module loads, and puts back the
// handlers found before when the last module unloads. While a module is attached, a hardware fault
// raised with a frame of its code on the faulting thread's stack (its own instruction, or one of a
// library it called) is dispatched to the thread's structured-exception translator; any other
// fault goes to the handler installed before the layer's, as the host expects. A null module
// installs the handlers and attaches no code. Detaching a module also clears, on every thread, a
// structured-exception translator whose code lies in that module.
PVW_API void WINAPI PvwAttachModule(HMODULE module);
PVW_API void WINAPI PvwDetachModule(HMODULE module);
// The module's DllMain refused the process attach. As on Windows, the LoadLibraryW that is loading
// it on this thread then fails with ERROR_DLL_INIT_FAILED and takes the module out again.
PVW_API void WINAPI PvwRefuseModule(HMODULE module);

// Plug-in code linked into the host program itself (a test that links the plug-in's sources) has
// no module to be recognised by on the stack: these mark the calling thread as running inside a
// plug-in call instead (calls nest), for fault dispatch and for the trace's plug-in scope.
PVW_API void WINAPI PvwEnterModuleCall(void);
PVW_API void WINAPI PvwLeaveModuleCall(void);
PVW_END_C

#endif  // PVW_PLATFORM_MODULE_H
