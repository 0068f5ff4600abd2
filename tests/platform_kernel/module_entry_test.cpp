// Loading a plug-in runs its static initialisation, then DllMain(DLL_PROCESS_ATTACH) on the loading
// thread; unloading runs DllMain(DLL_PROCESS_DETACH) before its static destructors and leaves no
// translator of the plug-in behind.
#include <dlfcn.h>
#include <eh.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pvw_module.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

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

// An entry point of the host program, visible to every library it loads (the program exports its
// symbols). A plug-in's module entry calls the plug-in's own DllMain, or none: never this one.
int hostEntryPointCalls = 0;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    ++hostEntryPointCalls;
    return TRUE;
}

namespace {

TEST(ModuleEntry, AttachRunsAfterStaticInitialisationOnTheLoadingThread) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);

    void* library = nullptr;
    pthread_t loadingThread{};
    DetachProbe detach{};
    int paintOnLoadingThread = -1;
    std::string loadError;
    // Loaded on a thread of its own, so that "the loading thread" is not simply the main thread.
    std::thread loader([&] {
        loadingThread = pthread_self();
        library = dlopen(PVW_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            loadError = dlerror();
            return;
        }
        // A fault in the plug-in's code is contained; on the loading thread, DllMain installed the
        // translator.
        if (auto paint = reinterpret_cast<PaintImage>(dlsym(library, "PVW_PaintImage"))) {
            paintOnLoadingThread = paint(nullptr, &detach, nullptr);
        }
    });
    loader.join();
    ASSERT_NE(library, nullptr) << loadError;

    auto create = reinterpret_cast<CreateObject>(dlsym(library, "PVW_CreateObject"));
    auto paint = reinterpret_cast<PaintImage>(dlsym(library, "PVW_PaintImage"));
    auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "DllMain"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(hostEntryPointCalls, 0);

    const auto* attach = static_cast<const AttachProbe*>(create());
    const HMODULE module = LoadBase(reinterpret_cast<void*>(create));
    EXPECT_EQ(attach->processAttachCount, 1);
    EXPECT_TRUE(attach->staticInitialiserRanBeforeAttach);
    EXPECT_TRUE(pthread_equal(attach->attachThread, loadingThread));
    EXPECT_EQ(attach->attachModule, module);
    EXPECT_EQ(attach->disableThreadLibraryCalls, TRUE);
    // The fault handlers were in place and the attach ran as a call into the plug-in.
    EXPECT_TRUE(attach->faultDuringAttachTranslated);

    // A host may call the exported entry point itself; it forwards.
    EXPECT_EQ(entry(module, DLL_THREAD_ATTACH, nullptr), TRUE);
    EXPECT_EQ(attach->threadAttachCount, 1);

    // The translator belongs to the loading thread only; elsewhere only catch (...) sees a fault.
    EXPECT_EQ(paintOnLoadingThread, kCaughtAsStandardException);
    EXPECT_EQ(paint(nullptr, &detach, nullptr), kCaughtByCatchAll);

    struct sigaction loaded {};
    sigaction(SIGSEGV, nullptr, &loaded);
    EXPECT_NE(loaded.sa_sigaction, before.sa_sigaction);

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(hostEntryPointCalls, 0);
    EXPECT_EQ(detach.processDetachCount, 1);
    EXPECT_TRUE(pthread_equal(detach.detachThread, pthread_self()));
    EXPECT_EQ(detach.detachModule, module);
    EXPECT_FALSE(detach.staticDestructorRanBeforeDetach);
    EXPECT_TRUE(detach.staticDestructorRanAfterDetach);

    // Unloading put the host's handler back.
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    EXPECT_EQ(UserFlags(after), UserFlags(before));
}

TEST(ModuleEntry, ALibraryWithoutDllMainIsAttachedWithoutAnEntryPoint) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    void* library = dlopen(PVW_ENTRY_LESS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "PVW_CreateObject"), nullptr);
    EXPECT_EQ(dlsym(library, "DllMain"), nullptr);
    // The module entry ran: the fault handlers are in place while the library is loaded.
    struct sigaction loaded {};
    sigaction(SIGSEGV, nullptr, &loaded);
    EXPECT_NE(loaded.sa_sigaction, before.sa_sigaction);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(hostEntryPointCalls, 0);
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

// A DllMain that refuses the process attach is answered at once with DLL_PROCESS_DETACH, as the
// Windows loader answers it; the module is detached then, and unloading it later does not detach it
// a second time.
TEST(ModuleEntry, ARefusedAttachIsAnsweredWithOneDetach) {
    void* library = dlopen(PVW_REFUSING_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateObject>(dlsym(library, "PVW_CreateObject"));
    auto paint = reinterpret_cast<PaintImage>(dlsym(library, "PVW_PaintImage"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(paint, nullptr);
    const auto* attach = static_cast<const AttachProbe*>(create());
    EXPECT_EQ(attach->processAttachCount, 1);
    EXPECT_EQ(attach->processDetachWithoutProbeCount, 1);
    DetachProbe detach{};
    paint(nullptr, &detach, nullptr);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(detach.processDetachCount, 0);
}

// Loaded as a host loads it, a refused attach makes LoadLibraryW fail as on Windows, and the
// library does not stay in the process.
TEST(ModuleEntry, ARefusedAttachFailsTheLoad) {
    const std::string path = PVW_REFUSING_TEST_PLUGIN_PATH;
    const std::u16string widePath(path.begin(), path.end());
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(reinterpret_cast<LPCWSTR>(widePath.c_str())), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // A library that accepts the attach still loads.
    const std::string good = PVW_TEST_PLUGIN_PATH;
    const std::u16string wideGood(good.begin(), good.end());
    const HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(wideGood.c_str()));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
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
            void* library = dlopen(PVW_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr || dlclose(library) != 0) _exit(3);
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
        void* library = dlopen(PVW_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            loadError = dlerror();
            return;
        }
        set = _set_se_translator(nullptr);
        _set_se_translator(set);
        std::thread unloader([library] { dlclose(library); });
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
        void* library = dlopen(PVW_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            loadError = dlerror();
            return;
        }
        dlclose(library);
    });
    loader.join();
    unloaded.set_value();
    other.join();
    ASSERT_TRUE(loadError.empty()) << loadError;
    EXPECT_EQ(left, &HostTranslator);
}

}  // namespace
