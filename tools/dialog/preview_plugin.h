// The preview plug-in as the dialog loads it: pvwpreview.dll by its full path, from the folder of
// the module that loads it, and the three exports the dialog calls.
#ifndef PVW_TOOLS_DIALOG_PREVIEW_PLUGIN_H
#define PVW_TOOLS_DIALOG_PREVIEW_PLUGIN_H

#include <windows.h>

#include <string>

// The plug-in's settings node and exports, as its public header declares them.
struct ParameterEntry {
    const WCHAR* key;
    const WCHAR* value;
    const ParameterEntry* next;
};
typedef void*(__cdecl* PVW_CreateObjectFunction)(void);
typedef int(__cdecl* PVW_PaintImageFunction)(void* object, const ParameterEntry* settings,
                                             HDC target);
typedef void(__cdecl* PVW_ReleaseObjectFunction)(void* object);

struct PreviewPlugin {
    HMODULE module = nullptr;
    PVW_CreateObjectFunction createObject = nullptr;
    PVW_PaintImageFunction paintImage = nullptr;
    PVW_ReleaseObjectFunction releaseObject = nullptr;
};

// The plug-in's file name; it lies beside the module that loads it.
inline constexpr wchar_t kPreviewPluginFile[] = L"pvwpreview.dll";

// Loads the plug-in and finds its exports. On failure nothing stays loaded, and message says why
// in one line that names the file.
bool LoadPreviewPlugin(PreviewPlugin& plugin, std::wstring& message);

// Frees the library. Every preview object it made must have been released before.
void FreePreviewPlugin(PreviewPlugin& plugin);

#endif  // PVW_TOOLS_DIALOG_PREVIEW_PLUGIN_H
