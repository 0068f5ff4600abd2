// State shared by the fault machinery of the runtime layer: which threads are inside a plug-in
// call, each thread's structured-exception translator, and the installation of the signal handlers.
#ifndef PVW_PLATFORM_CRT_FAULT_STATE_H
#define PVW_PLATFORM_CRT_FAULT_STATE_H

#include <eh.h>

namespace pvw::crt {

// Read by the signal handler. Initial-exec TLS: the handler may run on a thread that never touched
// them, and the dynamic TLS model could then allocate inside the handler.
extern constinit thread_local unsigned moduleCallDepth __attribute__((tls_model("initial-exec")));
extern constinit thread_local _se_translator_function seTranslator
    __attribute__((tls_model("initial-exec")));

// Install and restore the process's handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL. Called with
// the attach lock held.
void InstallFaultHandlers();
void RestoreFaultHandlers();

// Clears, on every thread, a translator whose code lies in the module loaded at that base: the
// module is being unloaded. Nothing is done for a null module.
void ForgetTranslatorsInto(HMODULE module);

}  // namespace pvw::crt

#endif  // PVW_PLATFORM_CRT_FAULT_STATE_H
