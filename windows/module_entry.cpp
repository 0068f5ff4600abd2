// The entry point of the plug-in's DLL. The runtime's own entry runs the static constructors and
// DllMain on attach, and DllMain and the static destructors on detach; this one runs it and then,
// when the module is freed (FreeLibrary: reserved is null), takes down the translator's vectored
// handler and the loading thread's translator, which would otherwise point into unmapped code. At
// process exit (reserved is not null) the other threads are gone and nothing is taken down: the
// code stays mapped to the end.
#include <windows.h>

#include "se_translator.h"

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI PvwModuleEntry(HANDLE module, DWORD reason, LPVOID reserved) {
    const BOOL result = DllMainCRTStartup(module, reason, reserved);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) PvwReleaseTranslation();
    return result;
}
