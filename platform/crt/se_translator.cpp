// The structured-exception translator is a per-thread setting of the runtime, as in the Microsoft
// CRT: a thread that never sets one has none, whatever other threads installed.
//
// A translator is a function of the module that installed it (the plug-in sets its own in DllMain
// on the loading thread). Unloading that module must not leave any thread pointing into code that
// is gone, so every thread that sets a translator is listed, and a module's detach takes back the
// translators that point into it, on whichever thread they were set.
#include <dlfcn.h>
#include <eh.h>
#include <pthread.h>

#include "crt/fault_state.h"
#include "trace/trace.h"

namespace pvw::crt {
constinit thread_local _se_translator_function seTranslator
    __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// One thread's entry in the list of threads that have set a translator; it leaves the list when
// the thread ends.
struct ListedThread {
    _se_translator_function* translator = nullptr;
    ListedThread* previous = nullptr;
    ListedThread* next = nullptr;
    bool listed = false;

    ~ListedThread();
};

pthread_mutex_t listLock = PTHREAD_MUTEX_INITIALIZER;
ListedThread* listedThreads = nullptr;

ListedThread::~ListedThread() {
    if (!listed) return;
    pthread_mutex_lock(&listLock);
    if (previous != nullptr) previous->next = next;
    if (next != nullptr) next->previous = previous;
    if (listedThreads == this) listedThreads = next;
    pthread_mutex_unlock(&listLock);
}

thread_local ListedThread thisThread;

void ListThisThread() {
    if (thisThread.listed) return;
    pthread_mutex_lock(&listLock);
    thisThread.translator = &seTranslator;
    thisThread.next = listedThreads;
    if (listedThreads != nullptr) listedThreads->previous = &thisThread;
    listedThreads = &thisThread;
    thisThread.listed = true;
    pthread_mutex_unlock(&listLock);
}

bool LiesIn(_se_translator_function translator, HMODULE module) {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(translator), &info) != 0 && info.dli_fbase == module;
}

}  // namespace

void ForgetTranslatorsInto(HMODULE module) {
    if (module == nullptr) return;
    pthread_mutex_lock(&listLock);
    for (ListedThread* thread = listedThreads; thread != nullptr; thread = thread->next) {
        _se_translator_function translator = __atomic_load_n(thread->translator, __ATOMIC_RELAXED);
        if (translator == nullptr || !LiesIn(translator, module)) continue;
        // The thread may set another translator meanwhile; that one stays.
        __atomic_compare_exchange_n(thread->translator, &translator, nullptr, false,
                                    __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    }
    pthread_mutex_unlock(&listLock);
}

}  // namespace pvw::crt

static _se_translator_function SetTranslatorUntraced(_se_translator_function translator) {
    if (translator != nullptr) pvw::crt::ListThisThread();
    return __atomic_exchange_n(&pvw::crt::seTranslator, translator, __ATOMIC_RELAXED);
}

// Traced entry: one relaxed load while no test records calls or injects failures.
PVW_EXTERN_C _se_translator_function __cdecl _set_se_translator(
    _se_translator_function translator) {
    if (!pvw::trace::Engaged()) return SetTranslatorUntraced(translator);
    pvw::trace::Call call("_set_se_translator");
    const _se_translator_function previous = SetTranslatorUntraced(translator);
    call.Add("(%s) -> %s", call.Code(reinterpret_cast<const void*>(translator)).c_str(),
             call.Code(reinterpret_cast<const void*>(previous)).c_str());
    return previous;
}
