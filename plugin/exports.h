// The plug-in's face to the host: three functions and the module entry point. No failure of any
// kind leaves them. The three functions are declared by the public header, whose declarations a
// host compiles against; these definitions must match them or the plug-in does not build.
#ifndef PVW_PLUGIN_EXPORTS_H
#define PVW_PLUGIN_EXPORTS_H

#include <windows.h>

#include "include/pvwpreview.h"
#include "plugin/parameters.h"
#include "preview/preview_image.h"

extern "C" {

// Installs the fault translator for the loading thread and turns off thread notifications. Not in
// the public header: a host has its own entry point of that name, and the loader calls this one.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
}

#endif  // PVW_PLUGIN_EXPORTS_H
