// A library that stands for a plug-in module in the fault tests: the test attaches it by its load
// base, and its frames on a thread's stack then make a fault there the plug-in's.
#ifndef PVW_TESTS_PLATFORM_KERNEL_CALL_MODULE_H
#define PVW_TESTS_PLATFORM_KERNEL_CALL_MODULE_H

#include <cstddef>

extern "C" {
// Calls function(context) from a frame of the library, as an export of a plug-in calls into its own
// code or back into the host's.
void pvw_test_call_in_module(void (*function)(void*), void* context);
// A store in the library's own code.
void pvw_test_store_in_module(void* address);
// The C library's strlen, called by the library.
std::size_t pvw_test_strlen_in_module(const char* text);
}

#endif  // PVW_TESTS_PLATFORM_KERNEL_CALL_MODULE_H
