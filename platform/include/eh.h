// The runtime's structured-exception translator, as <eh.h> declares it on Windows. On this layer a
// hardware fault (a signal) raised while a thread runs inside the plug-in is handed to the thread's
// translator, whose C++ exception then unwinds from the faulting instruction.
#ifndef PVW_PLATFORM_EH_H
#define PVW_PLATFORM_EH_H

#include <windows.h>

PVW_BEGIN_C
typedef void(__cdecl* _se_translator_function)(unsigned int code,
                                               struct _EXCEPTION_POINTERS* pointers);
PVW_API _se_translator_function __cdecl _set_se_translator(_se_translator_function translator);
PVW_END_C

#endif  // PVW_PLATFORM_EH_H
