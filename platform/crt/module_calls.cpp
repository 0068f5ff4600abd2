// Which code counts as inside a plug-in: the code of the modules attached now, and whatever they
// call. A thread is inside a plug-in call while a frame of an attached module lies on its stack;
// the faulting thread's stack is looked at when the fault happens, so no call into a module needs
// to be wrapped or marked. Code of a plug-in linked into the host program itself has no module to
// be recognised by, and marks its calls instead.
#include <dlfcn.h>
#include <pthread.h>
#include <pvw_module.h>
#include <setjmp.h>
#include <signal.h>
#include <unwind.h>

#include <cstdint>
#include <new>

#include "crt/fault_state.h"
#include "trace/trace.h"

namespace pvw::crt {
constinit thread_local unsigned moduleCallDepth __attribute__((tls_model("initial-exec"))) = 0;

namespace {

// One module attached now, or a free slot (a null base). Slots are never freed: the fault handler
// reads the list without a lock, at any moment.
struct AttachedModule {
    HMODULE base = nullptr;  // atomic: read by the fault handler
    unsigned attachments = 0;
    AttachedModule* next = nullptr;
};

pthread_mutex_t attachLock = PTHREAD_MUTEX_INITIALIZER;
unsigned attachedModules = 0;  // every attach, with or without code, keeps the handlers installed
AttachedModule* attachedList = nullptr;
unsigned modulesWithCode = 0;  // atomic: nonzero while some slot holds a module

AttachedModule* SlotOf(HMODULE base) {
    for (AttachedModule* slot = attachedList; slot != nullptr; slot = slot->next) {
        if (slot->base == base) return slot;
    }
    return nullptr;
}

void AddModule(HMODULE module) {
    if (AttachedModule* slot = SlotOf(module)) {
        ++slot->attachments;
        return;
    }
    AttachedModule* slot = SlotOf(nullptr);
    if (slot == nullptr) {
        // Without a slot the module's faults would stay the host's; there is nothing better to do
        // when not even this much memory is left.
        slot = new (std::nothrow) AttachedModule;
        if (slot == nullptr) return;
        slot->next = attachedList;
        __atomic_store_n(&attachedList, slot, __ATOMIC_RELEASE);
    }
    slot->attachments = 1;
    __atomic_store_n(&slot->base, module, __ATOMIC_RELEASE);
    __atomic_add_fetch(&modulesWithCode, 1, __ATOMIC_RELEASE);
}

void RemoveModule(HMODULE module) {
    AttachedModule* slot = SlotOf(module);
    if (slot == nullptr || --slot->attachments != 0) return;
    __atomic_store_n(&slot->base, nullptr, __ATOMIC_RELEASE);
    __atomic_sub_fetch(&modulesWithCode, 1, __ATOMIC_RELEASE);
}

bool IsAttached(const void* base) {
    for (const AttachedModule* slot = __atomic_load_n(&attachedList, __ATOMIC_ACQUIRE);
         slot != nullptr; slot = slot->next) {
        if (__atomic_load_n(&slot->base, __ATOMIC_ACQUIRE) == base) return true;
    }
    return false;
}

// ---- The stack walk -----------------------------------------------------------------------------

struct Walk {
    bool found = false;
    bool started = false;
    std::uintptr_t previousStack = 0;
};

_Unwind_Reason_Code LookAtFrame(_Unwind_Context* context, void* argument) {
    Walk& walk = *static_cast<Walk*>(argument);
    int interrupted = 0;
    std::uintptr_t pc = _Unwind_GetIPInfo(context, &interrupted);
    if (pc == 0) return _URC_END_OF_STACK;
    // Callers lie further up the stack than the frames they called. A frame that does not is read
    // from a corrupt stack, and the walk would go round in circles; only the frame that a signal
    // interrupted may lie anywhere, for the handler may run on a stack of its own.
    const std::uintptr_t stack = _Unwind_GetCFA(context);
    if (walk.started && interrupted == 0 && stack <= walk.previousStack) return _URC_END_OF_STACK;
    walk.started = true;
    walk.previousStack = stack;
    // A return address points after the call: the call itself is what lies in the calling module.
    if (interrupted == 0) --pc;
    dl_find_object object;
    if (_dl_find_object(reinterpret_cast<void*>(pc), &object) == 0 &&
        IsAttached(object.dlfo_map_start)) {
        walk.found = true;
        return _URC_NORMAL_STOP;
    }
    return _URC_NO_REASON;
}

bool AttachedModuleFrameOnStack(void*) {
    Walk walk;
    _Unwind_Backtrace(LookAtFrame, &walk);
    return walk.found;
}

// Set while this thread runs a guarded probe. Memory that the probe reads because a stack or a
// register says so may not be mapped: the fault that raises comes back here, and the probe's
// answer is no.
constinit thread_local sigjmp_buf* probeEscape __attribute__((tls_model("initial-exec"))) = nullptr;

}  // namespace

bool RunGuarded(bool (*probe)(void*), void* argument) {
    if (probeEscape != nullptr) return probe(argument);  // the guard in place covers this one
    sigjmp_buf escape;
    bool answer = false;
    // The jump back restores the signal mask saved here.
    if (sigsetjmp(escape, 1) == 0) {
        probeEscape = &escape;
        // The fault handler runs with its own signal blocked; a fault of the probe must reach it.
        sigset_t faults;
        sigset_t before;
        sigemptyset(&faults);
        sigaddset(&faults, SIGSEGV);
        sigaddset(&faults, SIGBUS);
        pthread_sigmask(SIG_UNBLOCK, &faults, &before);
        answer = probe(argument);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    probeEscape = nullptr;
    return answer;
}

void EscapeFromProbe(const siginfo_t* info) {
    // A signal that someone sent is no fault of the probe's.
    if (info == nullptr || info->si_code <= 0) return;
    if (sigjmp_buf* escape = probeEscape; escape != nullptr) siglongjmp(*escape, 1);
}

bool InsideModuleCall() {
    if (moduleCallDepth > 0) return true;
    if (__atomic_load_n(&modulesWithCode, __ATOMIC_ACQUIRE) == 0) return false;
    return RunGuarded(AttachedModuleFrameOnStack, nullptr);
}

}  // namespace pvw::crt

bool pvw::trace::InsidePluginCall() { return pvw::crt::InsideModuleCall(); }

PVW_EXTERN_C void WINAPI PvwEnterModuleCall(void) {
    // Nesting is bounded by the call depth of the thread; the guard only keeps the counter defined.
    if (pvw::crt::moduleCallDepth != ~0u) ++pvw::crt::moduleCallDepth;
}

PVW_EXTERN_C void WINAPI PvwLeaveModuleCall(void) {
    if (pvw::crt::moduleCallDepth != 0) --pvw::crt::moduleCallDepth;
}

PVW_EXTERN_C void WINAPI PvwAttachModule(HMODULE module) {
    pthread_mutex_lock(&pvw::crt::attachLock);
    if (module != nullptr) pvw::crt::AddModule(module);
    if (pvw::crt::attachedModules++ == 0) pvw::crt::InstallFaultHandlers();
    pthread_mutex_unlock(&pvw::crt::attachLock);
}

PVW_EXTERN_C void WINAPI PvwDetachModule(HMODULE module) {
    // The module's DllMain set its translator on the loading thread; after the unload it would
    // point into unmapped code, for a fault inside another module's call or for a host that asks
    // for the thread's translator.
    pvw::crt::ForgetTranslatorsInto(module);
    pthread_mutex_lock(&pvw::crt::attachLock);
    if (module != nullptr) pvw::crt::RemoveModule(module);
    if (pvw::crt::attachedModules != 0 && --pvw::crt::attachedModules == 0) {
        pvw::crt::RestoreFaultHandlers();
    }
    pthread_mutex_unlock(&pvw::crt::attachLock);
}
