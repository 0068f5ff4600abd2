// Extras of this platform layer for tests: a record of the calls made into the layer, and failures
// made on purpose. No Windows function has these names.
#ifndef PVW_PLATFORM_TRACE_H
#define PVW_PLATFORM_TRACE_H

#include <windows.h>

// Recording of the calls made into the layer, for tests. Off by default; when off, the cost at each
// traced function is one relaxed atomic load.
#define PVW_TRACE_MODULE_CALLS 0  // only calls made while the thread is inside a plug-in call
#define PVW_TRACE_ALL_CALLS \
    1  // every call on the recording thread (unit tests that link the
       // plug-in's code directly, without a module entry)

PVW_BEGIN_C
// Clears the record and starts recording on the calling thread. Handles are written as labels of
// their kind and an ordinal in this record (dc1, memdc2, bmp1, pen1, brush1, font1, rgn1), stock
// objects by their stock name (stock:BLACK_PEN, stock:DEFAULT_BITMAP), the null handle as null;
// colours as 0x00BBGGRR.
PVW_API void WINAPI PvwTraceBegin(UINT scope);
// Stops recording; copies the text (UTF-8, one call per line, '\n' after each) if it fits with its
// NUL; returns the size needed including the NUL. The record stays until the next PvwTraceBegin, so
// a caller may ask for the size first.
PVW_API UINT WINAPI PvwTraceEnd(char* buffer, UINT size);
// Failure injection: after `skip` successful calls of the named function, the next `count` calls
// fail as Windows fails them (the failure value, out-fields as Windows leaves them). Any thread.
// FALSE for a function that cannot be made to fail this way. A count of 0 takes the injection
// back.
PVW_API BOOL WINAPI PvwInjectFailure(const char* functionName, UINT skip, UINT count);
PVW_API void WINAPI PvwClearInjectedFailures(void);
PVW_END_C

#endif  // PVW_PLATFORM_TRACE_H
