// A library with an import that nothing provides: loading it must fail on that import.
#include <windows.h>

extern "C" void PvwFunctionNoLibraryHas();

extern "C" PVW_API void CallsTheMissingImport() { PvwFunctionNoLibraryHas(); }
