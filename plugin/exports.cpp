#include "plugin/exports.h"

// clang-format off
// MinGW-w64's <eh.h> names std::type_info without including <typeinfo> itself.
#include <typeinfo>
#include <eh.h>
// clang-format on

#include <utility>

#include "plugin/faults/structured_exception.h"
#include "preview/preview_factory.h"

extern "C" PreviewImage* PVW_CreateObject() {
    try {
        return NewPreviewImage();
    } catch (...) {
        // new has already destroyed whatever part of the object was built.
        return nullptr;
    }
}

extern "C" int PVW_PaintImage(PreviewImage* object, const ParameterEntry* settings, HDC target) {
    int result = 0;
    if (object == nullptr || settings == nullptr || target == nullptr) return 0;
    try {
        ParameterMap map;
        BuildParameterMap(settings, map);
        // An empty map leaves the object alone: it keeps its earlier settings and paints nothing.
        if (map.empty()) return result;
        // The map is handed over as it was built: with a million settings a copy would cost the
        // host's dialog most of a second.
        object->SetParameters(std::move(map));
        object->Paint(target);
        result = 1;
    } catch (...) {
        // Out of memory while handing the settings over, or a translated fault.
    }
    return result;
}

extern "C" void PVW_ReleaseObject(PreviewImage* object) {
    if (object == nullptr) return;
    try {
        delete object;
    } catch (...) {
        // The host is told nothing.
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The translator is per thread: it covers the host thread that loads the library, the one
        // that calls the exports. The translator it replaces is neither kept nor restored.
        _set_se_translator(TranslateStructuredException);
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}
