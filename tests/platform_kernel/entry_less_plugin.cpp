// A plug-in library without a DllMain of its own: loading it runs the module entry all the same,
// which then calls no entry point at all.
#include <windows.h>

extern "C" void* PVW_CreateObject(void) { return nullptr; }
