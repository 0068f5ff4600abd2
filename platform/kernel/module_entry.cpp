// The module entry of a plug-in built on this layer, linked into every plug-in library. It does
// the part of a DLL's C runtime start-up that belongs to the module itself: it tells the layer
// where the module's DllMain is, and it keeps the module's exit functions (the destructors of its
// static objects) in a table of its own, as a DLL's runtime does on Windows, so that they run
// after DllMain(DLL_PROCESS_DETACH) whichever way the module goes.
//
// The order holds by construction, not by where the linker puts this object: the constructor only
// records the module, and the LoadLibraryW that loaded it calls DllMain(DLL_PROCESS_ATTACH) after
// dlopen has run every initialiser of the library. The finaliser asks the layer to detach the
// module if it is still attached, then runs the exit table: the static destructors are never in
// the C library's own list, which at process exit runs before any library's finalisers.
//
// It knows nothing else of the library it is linked into. Which names the library exports is its
// export list's business, and whether a hardware fault is the module's to contain is decided from
// the faulting thread's stack, so no call into the module needs wrapping.
#include <dlfcn.h>
#include <pthread.h>
#include <pvw_module.h>
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <new>

// The library's own entry point, if it has one. Weak: a DLL without a DllMain gets the runtime's,
// which does nothing and succeeds. The library is linked so that its references to its own exports
// bind to its own definitions.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
    __attribute__((weak));

namespace {

PvwModuleRecord record{};

// The module handle is the load base, as an HMODULE is on Windows.
HMODULE LoadBaseOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// A library without a DllMain of its own leaves the weak reference free, and the dynamic linker may
// fill it with another module's: that one is not this library's entry point.
PvwEntryPoint FindEntryPoint(HMODULE module) {
    const PvwEntryPoint candidate = &DllMain;
    if (candidate == nullptr) return nullptr;
    return LoadBaseOf(reinterpret_cast<const void*>(candidate)) == module ? candidate : nullptr;
}

// ---- The module's exit functions ----------------------------------------------------------------

struct ExitFunction {
    void (*function)(void*);
    void* argument;
};

// A block of exit functions. The first is part of the module, enough for the static objects a
// plug-in has; more come from the heap. Registrations arrive from the static initialisers, which
// may run before this object's constructor, so all of it is constant-initialised.
struct ExitBlock {
    static constexpr std::size_t kCapacity = 32;
    ExitBlock* previous = nullptr;
    std::size_t used = 0;
    ExitFunction functions[kCapacity] = {};
};

constinit ExitBlock firstExitBlock;
constinit ExitBlock* lastExitBlock = &firstExitBlock;
// Function-local statics may be initialised on several threads at once.
constinit pthread_mutex_t exitLock = PTHREAD_MUTEX_INITIALIZER;

int AddExitFunction(void (*function)(void*), void* argument) {
    pthread_mutex_lock(&exitLock);
    ExitBlock* block = lastExitBlock;
    if (block->used == ExitBlock::kCapacity) {
        void* memory = std::malloc(sizeof(ExitBlock));
        if (memory == nullptr) {
            // As the C library answers: the object is never destroyed.
            pthread_mutex_unlock(&exitLock);
            return -1;
        }
        block = new (memory) ExitBlock;
        block->previous = lastExitBlock;
        lastExitBlock = block;
    }
    block->functions[block->used++] = {function, argument};
    pthread_mutex_unlock(&exitLock);
    return 0;
}

// Last registered, first run. A destructor may register another function (it initialises a
// static of its own): that one runs next, as the C library's exit does.
void RunExitFunctions() {
    for (;;) {
        pthread_mutex_lock(&exitLock);
        ExitBlock* block = lastExitBlock;
        while (block->used == 0 && block->previous != nullptr) {
            lastExitBlock = block->previous;
            std::free(block);
            block = lastExitBlock;
        }
        if (block->used == 0) {
            pthread_mutex_unlock(&exitLock);
            return;
        }
        const ExitFunction next = block->functions[--block->used];
        pthread_mutex_unlock(&exitLock);
        next.function(next.argument);
    }
}

__attribute__((constructor)) void RecordModule() {
    record.module = LoadBaseOf(reinterpret_cast<const void*>(&RecordModule));
    record.entry = FindEntryPoint(record.module);
    PvwModuleLoaded(&record);
}

// Runs when the library is closed for good, or in the C library's exit after every exit function
// of the program has run: on Windows too a DLL is detached after the program's own static objects
// are gone.
__attribute__((destructor)) void ReleaseModule() {
    PvwModuleUnloading(&record);
    RunExitFunctions();
}

}  // namespace

// The compiler registers the destructor of each static object of the library here, and the C
// library's atexit, linked into the library, comes here too. Hidden, so that the library's calls
// bind to it and no other module's do. Every registration is this module's, whatever handle it
// names.
extern "C" __attribute__((visibility("hidden"))) int __cxa_atexit(void (*function)(void*),
                                                                  void* argument, void*) noexcept {
    return AddExitFunction(function, argument);
}
