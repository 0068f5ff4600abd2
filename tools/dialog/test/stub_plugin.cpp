// Stand-ins for the plug-in that a host must handle: built as pvwpreview.dll, one without
// PVW_PaintImage (a build with a broken export list), one whose exports are all there but which
// needs a DLL of its own (pvwstub_dependency.dll), which a safe load looks for only beside the
// plug-in and in System32.
#include <windows.h>

#if defined(PVW_STUB_DEPENDENCY)

extern "C" __declspec(dllexport) int PvwStubDependency() { return 1; }

#else

#if defined(PVW_STUB_NEEDS_DEPENDENCY)
extern "C" __declspec(dllimport) int PvwStubDependency();
#else
static int PvwStubDependency() { return 1; }
#endif

static int object;

extern "C" __declspec(dllexport) void* PVW_CreateObject() {
    return PvwStubDependency() == 1 ? &object : nullptr;
}

extern "C" __declspec(dllexport) void PVW_ReleaseObject(void*) {}

#if defined(PVW_STUB_NEEDS_DEPENDENCY)
// Paints nothing: the dialog then shows its face colour.
extern "C" __declspec(dllexport) int PVW_PaintImage(void*, const void*, HDC) { return 0; }
#endif

#endif
