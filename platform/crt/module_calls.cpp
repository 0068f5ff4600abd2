// The bookkeeping that the module-entry object of each plug-in drives: which threads run inside a
// plug-in call right now, and how many plug-in modules keep the fault handlers installed.
#include <pthread.h>
#include <pvw_module.h>

#include "crt/fault_state.h"

namespace pvw::crt {
constinit thread_local unsigned moduleCallDepth __attribute__((tls_model("initial-exec"))) = 0;
}

namespace {
pthread_mutex_t attachLock = PTHREAD_MUTEX_INITIALIZER;
unsigned attachedModules = 0;
}  // namespace

PVW_EXTERN_C void WINAPI PvwEnterModuleCall(void) {
    // Nesting is bounded by the call depth of the thread; the guard only keeps the counter defined.
    if (pvw::crt::moduleCallDepth != ~0u) ++pvw::crt::moduleCallDepth;
}

PVW_EXTERN_C void WINAPI PvwLeaveModuleCall(void) {
    if (pvw::crt::moduleCallDepth != 0) --pvw::crt::moduleCallDepth;
}

PVW_EXTERN_C void WINAPI PvwAttachModule(HMODULE) {
    pthread_mutex_lock(&attachLock);
    if (attachedModules++ == 0) pvw::crt::InstallFaultHandlers();
    pthread_mutex_unlock(&attachLock);
}

PVW_EXTERN_C void WINAPI PvwDetachModule(HMODULE module) {
    // The module's DllMain set its translator on the loading thread; after the unload it would
    // point into unmapped code, for a fault inside another module's call or for a host that asks
    // for the thread's translator.
    pvw::crt::ForgetTranslatorsInto(module);
    pthread_mutex_lock(&attachLock);
    if (attachedModules != 0 && --attachedModules == 0) pvw::crt::RestoreFaultHandlers();
    pthread_mutex_unlock(&attachLock);
}
