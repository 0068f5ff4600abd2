// Loading a plug-in with LoadLibraryW runs its static initialisation, then
// DllMain(DLL_PROCESS_ATTACH) on the loading thread; FreeLibrary, a dlclose in its place or the
// process's exit runs DllMain(DLL_PROCESS_DETACH) before its static destructors, and leaves no
// translator of the plug-in behind.
#include <dlfcn.h>
#include <eh.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pvw_module.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <string>
#include <thread>

#include "call_module.h"
#include "entry_probe.h"
#include "fault_instructions.h"

namespace {

using CreateObject = void* (*)();
using PaintImage = int (*)(void*, const void*, HDC);
using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// The flags a handler was installed with; the C library adds its own restorer flag once a handler
// has gone through it.
int UserFlags(const struct sigaction& action) { return action.sa_flags & ~0x04000000; }

HMODULE LoadBase(void* symbol) {
    Dl_info info{};
    return dladdr(symbol, &info) != 0 ? static_cast<HMODULE>(info.dli_fbase) : nullptr;
}

HMODULE Load(const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    return LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
}

bool IsMapped(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
    // FARPROC stands for any function: each export is called with its own type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The plug-ins' reports, in plain memory: they arrive from static destructors at the process's
// exit too, after the program's own objects are gone. Echoed to standard error in a child that
// exits, where its parent reads them.
constinit char eventLog[4096] = {};
constinit std::size_t eventLength = 0;
constinit bool echoEvents = false;
pthread_t detachThread{};

void AppendEvent(const char* event) {
    const std::size_t length = std::strlen(event);
    if (eventLength + length + 1 >= sizeof(eventLog)) return;
    if (eventLength != 0) eventLog[eventLength++] = ' ';
    std::memcpy(eventLog + eventLength, event, length);
    eventLength += length;
    if (echoEvents) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, event, length);
        [[maybe_unused]] const ssize_t space = write(STDERR_FILENO, " ", 1);
    }
}

std::string TakeEvents() {
    std::string events(eventLog, eventLength);
    eventLength = 0;
    return events;
}

// An entry point of the host program, visible to every library it loads (the program exports its
// symbols). A plug-in's module entry calls the plug-in's own DllMain, or none: never this one.
int hostEntryPointCalls = 0;
}  // namespace

extern "C" void pvw_test_entry_event(const char* event) {
    if (std::strncmp(event, "detach", 6) == 0) detachThread = pthread_self();
    AppendEvent(event);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    ++hostEntryPointCalls;
    return TRUE;
}

namespace {

TEST(ModuleEntry, AttachRunsAfterStaticInitialisationOnTheLoadingThread) {
    TakeEvents();
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);

    HMODULE module = nullptr;
    DWORD loadError = 0;
    pthread_t loadingThread{};
    int paintOnLoadingThread = -1;
    // Loaded on a thread of its own, so that "the loading thread" is not simply the main thread.
    std::thread loader([&] {
        loadingThread = pthread_self();
        module = Load(PVW_TEST_PLUGIN_PATH);
        if (module == nullptr) {
            loadError = GetLastError();
            return;
        }
        // A fault in the plug-in's code is contained; on the loading thread, DllMain installed the
        // translator.
        if (auto paint = Export<PaintImage>(module, "PVW_PaintImage")) {
            paintOnLoadingThread = paint(nullptr, nullptr, nullptr);
        }
    });
    loader.join();
    ASSERT_NE(module, nullptr) << "error " << loadError;
    EXPECT_EQ(TakeEvents(), "static static attach");

    auto create = Export<CreateObject>(module, "PVW_CreateObject");
    auto paint = Export<PaintImage>(module, "PVW_PaintImage");
    auto entry = Export<EntryPoint>(module, "DllMain");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(entry, nullptr);

    const auto* attach = static_cast<const AttachProbe*>(create());
    EXPECT_TRUE(pthread_equal(attach->attachThread, loadingThread));
    EXPECT_EQ(attach->attachModule, module);
    EXPECT_EQ(attach->disableThreadLibraryCalls, TRUE);
    // The fault handlers were in place and the attach ran as a call into the plug-in.
    EXPECT_TRUE(attach->faultDuringAttachTranslated);

    // A host may call the exported entry point itself; it forwards.
    EXPECT_EQ(entry(module, DLL_THREAD_ATTACH, nullptr), TRUE);

    // The translator belongs to the loading thread only; elsewhere only catch (...) sees a fault.
    EXPECT_EQ(paintOnLoadingThread, kCaughtAsStandardException);
    EXPECT_EQ(paint(nullptr, nullptr, nullptr), kCaughtByCatchAll);

    struct sigaction loaded {};
    sigaction(SIGSEGV, nullptr, &loaded);
    EXPECT_NE(loaded.sa_sigaction, before.sa_sigaction);

    ASSERT_TRUE(FreeLibrary(module));
    // The function-local static made after the attach is destroyed after the detach as well.
    EXPECT_EQ(TakeEvents(), "late thread-attach detach ~late ~static ~static");
    EXPECT_TRUE(pthread_equal(detachThread, pthread_self()));
    EXPECT_FALSE(IsMapped(PVW_TEST_PLUGIN_PATH));
    EXPECT_EQ(hostEntryPointCalls, 0);

    // Unloading put the host's handler back.
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(UserFlags(after), UserFlags(before));
}

void Mark(const char* event) { AppendEvent(event); }

// Every way a module comes and goes, with what its static objects and DllMain report on the way.
struct LoadPathCase {
    const char* name;
    void (*steps)();
    const char* events;
};

void PrintTo(const LoadPathCase& c, std::ostream* out) { *out << c.name; }

class ModuleLoadPath : public ::testing::TestWithParam<LoadPathCase> {};

TEST_P(ModuleLoadPath, AttachesAndDetachesAroundTheStaticObjects) {
    TakeEvents();
    GetParam().steps();
    EXPECT_EQ(TakeEvents(), GetParam().events);
    EXPECT_FALSE(IsMapped(PVW_TEST_PLUGIN_PATH));
    EXPECT_FALSE(IsMapped(PVW_REFUSING_TEST_PLUGIN_PATH));
    EXPECT_EQ(hostEntryPointCalls, 0);
}

// The second load finds the module attached; only the last FreeLibrary detaches it.
void LoadTwice() {
    const HMODULE first = Load(PVW_TEST_PLUGIN_PATH);
    const HMODULE second = Load(PVW_TEST_PLUGIN_PATH);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(FreeLibrary(first));
    Mark("freed-once");
    EXPECT_TRUE(FreeLibrary(second));
}

// Windows answers a refused attach with DLL_PROCESS_DETACH at once, takes the module out again,
// and the load fails.
void LoadRefused() {
    SetLastError(0);
    EXPECT_EQ(Load(PVW_REFUSING_TEST_PLUGIN_PATH), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
}

// The system's loader runs the initialisers and nothing after them: the module is never attached,
// its DllMain never called, its faults not contained. Its static objects come and go all the same.
void OpenWithDlopen() {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    void* library = dlopen(PVW_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    struct sigaction loaded {};
    sigaction(SIGSEGV, nullptr, &loaded);
    EXPECT_EQ(loaded.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(dlclose(library), 0);
}

// A reference of the system's loader keeps the code mapped past the last FreeLibrary: the module
// is detached then, and its static objects go with the code.
void FreeWhileDlopenHoldsIt() {
    const HMODULE module = Load(PVW_TEST_PLUGIN_PATH);
    ASSERT_NE(module, nullptr);
    void* library = dlopen(PVW_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    Mark("freed");
    EXPECT_EQ(dlclose(library), 0);
}

// A host that closes the module with dlclose instead of FreeLibrary still has it detached before
// its static objects go.
void CloseWithDlclose() {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    ASSERT_NE(Load(PVW_TEST_PLUGIN_PATH), nullptr);
    void* library = dlopen(PVW_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlclose(library), 0);  // the reference LoadLibraryW took
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

// Loaded again after it was unloaded, the module starts afresh.
void LoadAgain() {
    for (int round = 0; round < 2; ++round) {
        const HMODULE module = Load(PVW_TEST_PLUGIN_PATH);
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(FreeLibrary(module));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ModuleLoadPath,
    ::testing::Values(LoadPathCase{"LoadedTwice", LoadTwice,
                                   "static static attach freed-once detach ~static ~static"},
                      LoadPathCase{"AttachRefused", LoadRefused,
                                   "static static attach detach ~static ~static"},
                      LoadPathCase{"PlainDlopen", OpenWithDlopen, "static static ~static ~static"},
                      LoadPathCase{"FreedWhileDlopenHoldsIt", FreeWhileDlopenHoldsIt,
                                   "static static attach detach freed ~static ~static"},
                      LoadPathCase{"ClosedWithDlclose", CloseWithDlclose,
                                   "static static attach detach ~static ~static"},
                      LoadPathCase{"LoadedAgain", LoadAgain,
                                   "static static attach detach ~static ~static "
                                   "static static attach detach ~static ~static"}),
    [](const ::testing::TestParamInfo<LoadPathCase>& tested) { return tested.param.name; });

// A static object of the program itself, made after the plug-in was loaded.
struct HostStatic {
    HostStatic() = default;
    HostStatic(const HostStatic&) = delete;
    HostStatic& operator=(const HostStatic&) = delete;
    ~HostStatic() { AppendEvent("~host"); }
};

// The process exits with the plug-in loaded. As on Windows, the program's own static objects go
// first, then the plug-in is detached (told that the process is exiting), and its static objects,
// those made after the attach too, go after the detach.
TEST(ModuleEntryDeathTest, ExitDetachesAfterTheProgramsStaticsAndBeforeThePluginsOwn) {
    EXPECT_EXIT(
        {
            echoEvents = true;
            const HMODULE module = Load(PVW_TEST_PLUGIN_PATH);
            if (module == nullptr) _exit(3);
            auto create = Export<CreateObject>(module, "PVW_CreateObject");
            if (create == nullptr) _exit(4);
            create();
            static HostStatic host;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "static static attach late ~host detach\\(exit\\) ~late ~static ~static ");
}

TEST(ModuleEntry, ALibraryWithoutDllMainIsAttachedWithoutAnEntryPoint) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    const HMODULE module = Load(PVW_ENTRY_LESS_PLUGIN_PATH);
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    EXPECT_NE(GetProcAddress(module, "PVW_CreateObject"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    // The module entry ran: the fault handlers are in place while the library is loaded.
    struct sigaction loaded {};
    sigaction(SIGSEGV, nullptr, &loaded);
    EXPECT_NE(loaded.sa_sigaction, before.sa_sigaction);
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(hostEntryPointCalls, 0);
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

// After the plug-in has come and gone, nothing of it may remain in the process's fault handling.
// The layer's handlers stay installed here (another module, attached by the test, is still
// loaded), so a fault inside that module's call still reaches the loading thread's translator, if
// it has one.
void HostHandler(int) { _exit(42); }

struct AfterUnloadCase {
    const char* name;
    bool insideModuleCall;
    int exitCode;
};

void PrintTo(const AfterUnloadCase& c, std::ostream* out) { *out << c.name; }

class FaultAfterUnloadDeathTest : public ::testing::TestWithParam<AfterUnloadCase> {};

TEST_P(FaultAfterUnloadDeathTest, IsTheHostsOwn) {
    const AfterUnloadCase& c = GetParam();
    EXPECT_EXIT(
        {
            struct sigaction host {};
            host.sa_handler = HostHandler;
            sigaction(SIGSEGV, &host, nullptr);
            PvwAttachModule(LoadBase(reinterpret_cast<void*>(&pvw_test_call_in_module)));
            const HMODULE library = Load(PVW_TEST_PLUGIN_PATH);
            if (library == nullptr || !FreeLibrary(library)) _exit(3);
            if (c.insideModuleCall) {
                try {
                    pvw_test_call_in_module([](void*) { pvw_test_store(nullptr); }, nullptr);
                } catch (const std::exception&) {
                    _exit(5);  // the unloaded plug-in's translator ran
                } catch (...) {
                    _exit(0);  // untranslated: the thread has no translator any more
                }
            } else {
                pvw_test_store(nullptr);
            }
            _exit(4);
        },
        ::testing::ExitedWithCode(c.exitCode), "");
}

INSTANTIATE_TEST_SUITE_P(Unload, FaultAfterUnloadDeathTest,
                         ::testing::Values(AfterUnloadCase{"InTheHost", false, 42},
                                           AfterUnloadCase{"InsideAnotherModulesCall", true, 0}),
                         [](const ::testing::TestParamInfo<AfterUnloadCase>& tested) {
                             return tested.param.name;
                         });

TEST(ModuleEntry, UnloadingOnAnotherThreadTakesBackTheLoadingThreadsTranslator) {
    _se_translator_function set = nullptr;
    _se_translator_function left = nullptr;
    std::string loadError;
    std::thread loader([&] {
        const HMODULE library = Load(PVW_TEST_PLUGIN_PATH);
        if (library == nullptr) {
            loadError = "error " + std::to_string(GetLastError());
            return;
        }
        set = _set_se_translator(nullptr);
        _set_se_translator(set);
        std::thread unloader([library] { FreeLibrary(library); });
        unloader.join();
        left = _set_se_translator(nullptr);
    });
    loader.join();
    ASSERT_TRUE(loadError.empty()) << loadError;
    EXPECT_NE(set, nullptr);  // DllMain set one
    EXPECT_EQ(left, nullptr);
}

// A translator of another module, set on another thread, is that module's business: unloading the
// plug-in takes back only the translators that point into the plug-in.
void __cdecl HostTranslator(unsigned int, EXCEPTION_POINTERS*) { throw std::exception(); }

TEST(ModuleEntry, UnloadingLeavesTheTranslatorsOfOtherModules) {
    std::promise<void> set;
    std::promise<void> unloaded;
    _se_translator_function left = nullptr;
    std::thread other([&] {
        _set_se_translator(HostTranslator);
        set.set_value();
        unloaded.get_future().wait();
        left = _set_se_translator(nullptr);
    });
    set.get_future().wait();
    std::string loadError;
    std::thread loader([&] {
        const HMODULE library = Load(PVW_TEST_PLUGIN_PATH);
        if (library == nullptr) {
            loadError = "error " + std::to_string(GetLastError());
            return;
        }
        FreeLibrary(library);
    });
    loader.join();
    unloaded.set_value();
    other.join();
    ASSERT_TRUE(loadError.empty()) << loadError;
    EXPECT_EQ(left, &HostTranslator);
}

}  // namespace
