// How a plug-in module built on this platform layer meets the layer. The module-entry object linked
// into each plug-in calls these; hosts and plug-in code never do.
#ifndef PVW_PLATFORM_MODULE_H
#define PVW_PLATFORM_MODULE_H

#include <windows.h>

PVW_BEGIN_C
// Marks the calling thread as running inside a plug-in call (calls nest). A hardware fault raised
// while the mark is set is dispatched to the thread's structured-exception translator; one raised
// outside goes to the handler installed before the layer's, as the host expects.
PVW_API void WINAPI PvwEnterModuleCall(void);
PVW_API void WINAPI PvwLeaveModuleCall(void);
// Installs the layer's fault handlers (idempotent, counted) when a module loads, and puts back the
// handlers found before when the last module unloads. Detaching a module also clears, on every
// thread, a structured-exception translator whose code lies in that module.
PVW_API void WINAPI PvwAttachModule(HMODULE module);
PVW_API void WINAPI PvwDetachModule(HMODULE module);
PVW_END_C

#endif  // PVW_PLATFORM_MODULE_H
