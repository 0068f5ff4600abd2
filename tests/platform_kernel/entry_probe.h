// What the test plug-in records about its own start-up and shut-down, shared with the test host.
#ifndef PVW_TESTS_PLATFORM_KERNEL_ENTRY_PROBE_H
#define PVW_TESTS_PLATFORM_KERNEL_ENTRY_PROBE_H

#include <pthread.h>
#include <windows.h>

// Kept inside the plug-in; PVW_CreateObject returns a pointer to it.
struct AttachProbe {
    int processAttachCount;
    int threadAttachCount;
    bool staticInitialiserRanBeforeAttach;
    pthread_t attachThread;
    HMODULE attachModule;
    BOOL disableThreadLibraryCalls;
    // A fault raised inside DllMain(DLL_PROCESS_ATTACH) reached the translator installed there.
    bool faultDuringAttachTranslated;
    // DllMain(DLL_PROCESS_DETACH) calls made while the host had handed over no DetachProbe: the
    // answer to a refused process attach comes before the host could hand one over.
    int processDetachWithoutProbeCount;
};

// Kept by the host, which hands it to the plug-in as the settings argument of PVW_PaintImage; the
// plug-in fills it while it unloads.
struct DetachProbe {
    int processDetachCount;
    pthread_t detachThread;
    HMODULE detachModule;
    bool staticDestructorRanBeforeDetach;
    bool staticDestructorRanAfterDetach;
};

// PVW_PaintImage of the test plug-in, with a null target: faults inside itself and reports what
// caught the fault.
enum PaintFaultResult { kNoFault = 0, kCaughtByCatchAll = 1, kCaughtAsStandardException = 2 };

#endif  // PVW_TESTS_PLATFORM_KERNEL_ENTRY_PROBE_H
