// A replacement for the process's global operator new and delete (every form) that counts the
// allocations made while it is armed and fails the k-th of them: the throwing forms throw
// std::bad_alloc, the nothrow forms return null. For the failure it injects it records who
// allocated (the call stack) and who caught the exception first, so that a test can tell a failure
// absorbed inside the platform library from one that escaped across its C boundary.
#ifndef PVW_TESTS_CONTAINMENT_FAILING_ALLOCATOR_H
#define PVW_TESTS_CONTAINMENT_FAILING_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace failing_allocator {

// From now on count allocations and fail the failAt-th (1 for the first); 0 fails none.
void Arm(std::uint64_t failAt);
void Disarm();

// Allocations counted since the last Arm.
std::uint64_t Counted();

// Allocations not yet freed, over the life of the process.
std::int64_t Live();

// The failure injected since the last Arm, if any.
struct Injection {
    bool injected = false;
    bool nothrow = false;  // a nothrow form returned null: there was no exception to catch
    bool caught = false;   // a handler received the exception
    void* frames[48] = {};
    int frameCount = 0;
    void* catchSite = nullptr;  // return address into the first handler that began
};
const Injection& LastInjection();

// Which loaded object an address belongs to (its file's base name), and the nearest exported
// symbol at or below it, if any.
struct Place {
    std::string object;
    std::string symbol;
};
Place Locate(const void* address);

}  // namespace failing_allocator

#endif  // PVW_TESTS_CONTAINMENT_FAILING_ALLOCATOR_H
