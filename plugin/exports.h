// The plug-in's face to the host: three functions and the module entry point. No failure of any
// kind leaves them.
#ifndef PVW_PLUGIN_EXPORTS_H
#define PVW_PLUGIN_EXPORTS_H

#include <windows.h>

#include "plugin/parameters.h"
#include "preview/preview_image.h"

extern "C" {

// A new preview object, or null when none could be made.
PreviewImage* PVW_CreateObject();

// Hands the settings to the object and paints the preview into target. 1 when the settings list
// gave a non-empty map and the paint ran to its end; 0 otherwise (the object keeps its settings
// when the map was empty).
int PVW_PaintImage(PreviewImage* object, const ParameterEntry* settings, HDC target);

// Destroys the object; null is ignored.
void PVW_ReleaseObject(PreviewImage* object);

// Installs the fault translator for the loading thread and turns off thread notifications.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
}

#endif  // PVW_PLUGIN_EXPORTS_H
