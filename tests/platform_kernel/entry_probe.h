// What the test plug-ins report about their own start-up and shut-down, shared with the test host.
#ifndef PVW_TESTS_PLATFORM_KERNEL_ENTRY_PROBE_H
#define PVW_TESTS_PLATFORM_KERNEL_ENTRY_PROBE_H

#include <pthread.h>
#include <windows.h>

// The host's log of what happened in the plug-ins, in order: each static object's construction
// ("static") and destruction ("~static"), a function-local static made by PVW_CreateObject
// ("late", "~late"), and the DllMain calls ("attach", "detach", "thread-attach"; "(exit)" when the
// reserved argument says the process is exiting). The test host defines and exports it; weak, so
// that a host without it (the export list test) loads the plug-ins all the same. Reported from the
// first static initialiser on, when nothing of the plug-in can be called yet, and after the last
// destructor, when none can be called any more.
extern "C" __attribute__((weak)) void pvw_test_entry_event(const char* event);

inline void RecordEntryEvent(const char* event) {
    if (pvw_test_entry_event != nullptr) pvw_test_entry_event(event);
}

// Kept inside the plug-in; PVW_CreateObject returns a pointer to it.
struct AttachProbe {
    pthread_t attachThread;
    HMODULE attachModule;
    BOOL disableThreadLibraryCalls;
    // A fault raised inside DllMain(DLL_PROCESS_ATTACH) reached the translator installed there.
    bool faultDuringAttachTranslated;
};

// PVW_PaintImage of the test plug-in, with a null target: faults inside itself and reports what
// caught the fault.
enum PaintFaultResult { kNoFault = 0, kCaughtByCatchAll = 1, kCaughtAsStandardException = 2 };

#endif  // PVW_TESTS_PLATFORM_KERNEL_ENTRY_PROBE_H
