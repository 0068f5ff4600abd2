// How a plug-in module built on this platform layer meets the layer. The module-entry object linked
// into each plug-in hands the layer its record when the library's initialisers run, and takes it
// back when the library's code goes; LoadLibraryW and FreeLibrary call the module's DllMain between
// the two, as the Windows loader does. Hosts and plug-in code never call these.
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

typedef BOOL(WINAPI* PvwEntryPoint)(HINSTANCE module, DWORD reason, LPVOID reserved);

// What the layer knows of a loaded module with a module entry. The module keeps it in its own
// memory, so that recording a module can never fail; the layer's fields are its own.
typedef struct PvwModuleRecord {
    HMODULE module;       // the load base
    PvwEntryPoint entry;  // the module's DllMain, or null when it has none
    // The layer's: the LoadLibraryW references not yet freed, whether the process attach is
    // done, and the next record.
    unsigned loadReferences;
    BOOL attached;
    struct PvwModuleRecord* next;
} PvwModuleRecord;

// The module entry's constructor: the library is mapped and initialising. Nothing of the module
// is called here; its static initialisers may not all have run yet. The LoadLibraryW that loads it
// calls DllMain(DLL_PROCESS_ATTACH) once dlopen has run them all, on the loading thread; a library
// opened with plain dlopen is recorded but never attached (dlopen runs no code after the
// library's initialisers, and a constructor cannot tell whether it is the last of them).
PVW_API void WINAPI PvwModuleLoaded(PvwModuleRecord* record);
// The module entry's finaliser: the library's code is about to go, and its static destructors run
// next. A module still attached (the process is exiting, or the host closed it with dlclose
// rather than FreeLibrary) gets its DllMain(DLL_PROCESS_DETACH) here, before them; reserved is
// then not null at process exit and null otherwise, as on Windows.
PVW_API void WINAPI PvwModuleUnloading(PvwModuleRecord* record);

// Plug-in code linked into the host program itself (a test that links the plug-in's sources) has
// no module to be recognised by on the stack: these mark the calling thread as running inside a
// plug-in call instead (calls nest), for fault dispatch and for the trace's plug-in scope.
PVW_API void WINAPI PvwEnterModuleCall(void);
PVW_API void WINAPI PvwLeaveModuleCall(void);
PVW_END_C

#endif  // PVW_PLATFORM_MODULE_H
