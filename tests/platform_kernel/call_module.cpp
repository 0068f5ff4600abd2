#include "call_module.h"

#include <cstring>

// The empty statements after each call keep the library's frame on the stack during the call: a
// tail call would leave through a jump and put the callee in the library's place.

extern "C" void pvw_test_call_in_module(void (*function)(void*), void* context) {
    function(context);
    asm volatile("" ::: "memory");
}

extern "C" __attribute__((no_sanitize("address", "undefined"))) void pvw_test_store_in_module(
    void* address) {
    *static_cast<volatile int*>(address) = 1;
}

extern "C" std::size_t pvw_test_strlen_in_module(const char* text) {
    const std::size_t length = std::strlen(text);
    asm volatile("" ::: "memory");
    return length;
}
