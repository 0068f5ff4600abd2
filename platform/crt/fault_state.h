// State shared by the fault machinery of the runtime layer: which threads are inside a plug-in
// call, each thread's structured-exception translator, and the installation of the signal handlers.
// The trace scope of "calls made inside the plug-in" asks the same question as the fault handler,
// through pvw::trace::InsidePluginCall.
#ifndef PVW_PLATFORM_CRT_FAULT_STATE_H
#define PVW_PLATFORM_CRT_FAULT_STATE_H

#include <eh.h>
#include <signal.h>

namespace pvw::crt {

// Read by the signal handler. Initial-exec TLS: the handler may run on a thread that never touched
// them, and the dynamic TLS model could then allocate inside the handler.
extern constinit thread_local unsigned moduleCallDepth __attribute__((tls_model("initial-exec")));
extern constinit thread_local _se_translator_function seTranslator
    __attribute__((tls_model("initial-exec")));

// Whether the calling thread runs inside a plug-in call: a frame of an attached module lies on its
// stack, or the thread marked its call. Safe in the fault handler: the walk takes no lock,
// allocates nothing, and ends (finding nothing) at a stack it cannot read.
bool InsideModuleCall();

// Runs probe(argument) so that a fault raised by a memory read inside it (SIGSEGV or SIGBUS) ends
// the probe with the answer false. The fault handler calls EscapeFromProbe first, which does not
// return for a fault raised while a probe runs on the thread. Probes nest under the outermost
// guard.
bool RunGuarded(bool (*probe)(void*), void* argument);
void EscapeFromProbe(const siginfo_t* info);

// Install and restore the process's handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL. Called with
// the attach lock held.
void InstallFaultHandlers();
void RestoreFaultHandlers();

// Clears, on every thread, a translator whose code lies in the module loaded at that base: the
// module is being unloaded. Nothing is done for a null module.
void ForgetTranslatorsInto(HMODULE module);

}  // namespace pvw::crt

#endif  // PVW_PLATFORM_CRT_FAULT_STATE_H
