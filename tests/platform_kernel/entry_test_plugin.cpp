// A plug-in written as the real one is, against the Windows API alone and with the Windows export
// names; the build links the module entry last and exports what the plug-in's export list names.
// Built with PVW_TEST_REFUSE_ATTACH, its DllMain does the attach work and then refuses the process
// attach.
#include <eh.h>
#include <windows.h>

#include <exception>

#include "entry_probe.h"

namespace {

AttachProbe attachProbe;
DetachProbe* detachProbe = nullptr;
bool staticInitialiserRan = false;
bool staticDestructorRan = false;

// A static object of the plug-in, as the real one's read-only tables are.
struct StaticTables {
    StaticTables() { staticInitialiserRan = true; }
    ~StaticTables() {
        staticDestructorRan = true;
        if (detachProbe != nullptr) {
            detachProbe->staticDestructorRanAfterDetach = detachProbe->processDetachCount > 0;
        }
    }
} staticTables;

struct PluginFault : std::exception {};

void __cdecl Translate(unsigned int, EXCEPTION_POINTERS*) { throw PluginFault(); }

__attribute__((noinline, no_sanitize("address", "undefined"))) void StoreThrough(int* target) {
    *static_cast<volatile int*>(target) = 1;
}

}  // namespace

extern "C" void* PVW_CreateObject(void) { return &attachProbe; }

extern "C" int PVW_PaintImage(void*, const void* settings, HDC) {
    detachProbe = static_cast<DetachProbe*>(const_cast<void*>(settings));
    try {
        StoreThrough(nullptr);
    } catch (const std::exception&) {
        return kCaughtAsStandardException;
    } catch (...) {
        return kCaughtByCatchAll;
    }
    return kNoFault;
}

extern "C" void PVW_ReleaseObject(void*) {}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            ++attachProbe.processAttachCount;
            attachProbe.staticInitialiserRanBeforeAttach = staticInitialiserRan;
            attachProbe.attachThread = pthread_self();
            attachProbe.attachModule = module;
            _set_se_translator(Translate);
            attachProbe.disableThreadLibraryCalls = DisableThreadLibraryCalls(module);
            try {
                StoreThrough(nullptr);
            } catch (const PluginFault&) {
                attachProbe.faultDuringAttachTranslated = true;
            } catch (...) {
            }
#ifdef PVW_TEST_REFUSE_ATTACH
            return FALSE;
#else
            break;
#endif
        case DLL_PROCESS_DETACH:
            if (detachProbe == nullptr) ++attachProbe.processDetachWithoutProbeCount;
            if (detachProbe != nullptr) {
                ++detachProbe->processDetachCount;
                detachProbe->detachThread = pthread_self();
                detachProbe->detachModule = module;
                detachProbe->staticDestructorRanBeforeDetach = staticDestructorRan;
            }
            break;
        case DLL_THREAD_ATTACH:
            ++attachProbe.threadAttachCount;
            break;
        default:
            break;
    }
    return TRUE;
}
