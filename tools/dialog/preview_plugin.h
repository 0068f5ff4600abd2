// The preview plug-in as the dialog loads it: pvwpreview.dll by its full path, from the folder of
// the module that loads it, and the three exports the dialog calls.
#ifndef PVW_TOOLS_DIALOG_PREVIEW_PLUGIN_H
#define PVW_TOOLS_DIALOG_PREVIEW_PLUGIN_H

#include <pvwpreview.h>
#include <windows.h>

#include <string>

struct PreviewPlugin {
    HMODULE module = nullptr;
    PFN_PVW_CreateObject createObject = nullptr;
    PFN_PVW_PaintImage paintImage = nullptr;
    PFN_PVW_ReleaseObject releaseObject = nullptr;
};

// The plug-in's file name; it lies beside the module that loads it.
inline constexpr wchar_t kPreviewPluginFile[] = L"pvwpreview.dll";

// Loads the plug-in and finds its exports. On failure nothing stays loaded, and message says why
// in one line that names the file.
bool LoadPreviewPlugin(PreviewPlugin& plugin, std::wstring& message);

// Frees the library. Every preview object it made must have been released before.
void FreePreviewPlugin(PreviewPlugin& plugin);

#endif  // PVW_TOOLS_DIALOG_PREVIEW_PLUGIN_H
