// A plug-in written as the real one is, against the Windows API alone and with the Windows export
// names; the build exports what the plug-in's export list names. Its static objects
// (entry_test_statics.cpp) and its DllMain report to the host in order. Built with
// PVW_TEST_REFUSE_ATTACH, its DllMain does the attach work and then refuses the process attach.
#include <eh.h>
#include <windows.h>

#include <exception>

#include "entry_probe.h"

namespace {

AttachProbe attachProbe;

// Made at its first use, after the attach: its destructor is registered then, and must still run
// after the detach.
struct LateStatic {
    LateStatic() { RecordEntryEvent("late"); }
    ~LateStatic() { RecordEntryEvent("~late"); }
    LateStatic(const LateStatic&) = delete;
    LateStatic& operator=(const LateStatic&) = delete;
};

struct PluginFault : std::exception {};

void __cdecl Translate(unsigned int, EXCEPTION_POINTERS*) { throw PluginFault(); }

__attribute__((noinline, no_sanitize("address", "undefined"))) void StoreThrough(int* target) {
    *static_cast<volatile int*>(target) = 1;
}

}  // namespace

extern "C" void* PVW_CreateObject(void) {
    static LateStatic late;
    return &attachProbe;
}

extern "C" int PVW_PaintImage(void*, const void*, HDC) {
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

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            RecordEntryEvent(reserved == nullptr ? "attach" : "attach(static)");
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
            RecordEntryEvent(module != attachProbe.attachModule ? "detach(another module)"
                             : reserved == nullptr              ? "detach"
                                                                : "detach(exit)");
            break;
        case DLL_THREAD_ATTACH:
            RecordEntryEvent("thread-attach");
            break;
        default:
            break;
    }
    return TRUE;
}
