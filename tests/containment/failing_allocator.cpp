/*
 * Puts every global new through Allocate and every delete through Free, so that one counter can
 * pick the allocation to fail and another can follow the live ones. Arm resets the record and
 * starts the count; ShouldFail numbers each allocation and fills in the record when the chosen
 * number comes up. If that failure is thrown, catchPending stays set until the replaced
 * __cxa_begin_catch notes the first handler. Disarm ends counting but leaves the count and the
 * record for the test to read.
 */
#include "tests/containment/failing_allocator.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_allocator {
namespace {

std::atomic<bool> armed{false};
std::atomic<std::uint64_t> counted{0};
std::atomic<std::uint64_t> failAtCount{0};
std::atomic<std::int64_t> live{0};
std::atomic<bool> catchPending{false};
Injection injection;

// True when this allocation is the one to fail; records where it came from.
bool ShouldFail(bool nothrow) {
    if (!armed.load(std::memory_order_relaxed)) return false;
    // fetch_add returns the old value, so the first allocation gets number 1 and a failAt of 0
    // matches none. After Arm(3) the third allocation fails; the fourth gets number 4 and goes
    // through, as only equality fails.
    const std::uint64_t number = counted.fetch_add(1, std::memory_order_relaxed) + 1;
    if (number != failAtCount.load(std::memory_order_relaxed)) return false;
    injection.injected = true;
    injection.nothrow = nothrow;
    injection.frameCount = backtrace(injection.frames, 48);
    // A nothrow failure returns null, so no handler is awaited; otherwise an unrelated later catch
    // would be taken for this one.
    catchPending.store(!nothrow, std::memory_order_relaxed);
    return true;
}

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
    if (ShouldFail(nothrow)) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    // operator new must return a non-null pointer even for size 0, while malloc(0) may return
    // null.
    if (size == 0) size = 1;
    void* memory = nullptr;
    // The forms without an alignment pass 0 and so use malloc. posix_memalign serves only stricter
    // alignments; memory from either can go to std::free.
    if (alignment <= alignof(std::max_align_t)) {
        memory = std::malloc(size);
    } else if (posix_memalign(&memory, alignment, size) != 0) {
        memory = nullptr;
    }
    if (memory == nullptr) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    // Counted whether armed or not, so a block allocated while armed and freed after Disarm still
    // balances to zero.
    live.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

void Free(void* memory) noexcept {
    if (memory == nullptr) return;
    live.fetch_sub(1, std::memory_order_relaxed);
    std::free(memory);
}

using BeginCatch = void* (*)(void*);
BeginCatch RealBeginCatch() {
    // RTLD_NEXT skips the definition in this program and finds the runtime's own; a plain lookup
    // could return the replacement and recurse without end.
    static const BeginCatch real =
        reinterpret_cast<BeginCatch>(dlsym(RTLD_NEXT, "__cxa_begin_catch"));
    return real;
}

}  // namespace

void Arm(std::uint64_t failAt) {
    // backtrace and dlsym load what they need on first use; do that before anything can fail.
    static const bool warmed = [] {
        void* frames[4];
        backtrace(frames, 4);
        return RealBeginCatch() != nullptr;
    }();
    (void)warmed;
    injection = Injection{};
    catchPending.store(false);
    counted.store(0);
    failAtCount.store(failAt);
    // Set last, so that counting starts only once the record, the counter and the target are
    // ready.
    armed.store(true);
}

void Disarm() {
    armed.store(false);
    catchPending.store(false);
}

std::uint64_t Counted() { return counted.load(); }
std::int64_t Live() { return live.load(); }
// Refers to the one shared record, which the next Arm resets; copy it to keep it longer.
const Injection& LastInjection() { return injection; }

Place Locate(const void* address) {
    Dl_info info{};
    Place place;
    if (dladdr(address, &info) == 0) return place;
    if (info.dli_fname != nullptr) {
        const std::string file = info.dli_fname;
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
        // kept.
        place.object = file.substr(file.find_last_of('/') + 1);
    }
    if (info.dli_sname != nullptr) place.symbol = info.dli_sname;
    return place;
}

}  // namespace failing_allocator

// The first handler to begin after an injected failure is the one that caught it: the return
// address leads into that handler's code. Every library that catches calls this through its
// procedure linkage table, so the executable's definition is the one they reach.
extern "C" void* __cxa_begin_catch(void* exception) noexcept {
    using namespace failing_allocator;
    // The exchange clears the flag as it reads it, so a rethrow caught further out does not
    // overwrite the first catch site.
    if (catchPending.exchange(false, std::memory_order_relaxed)) {
        injection.caught = true;
        injection.catchSite = __builtin_return_address(0);
    }
    // Forwarded for every exception, injected or not, because the runtime's bookkeeping of caught
    // exceptions depends on it.
    return RealBeginCatch()(exception);
}

void* operator new(std::size_t size) { return failing_allocator::Allocate(size, 0, false); }
void* operator new[](std::size_t size) { return failing_allocator::Allocate(size, 0, false); }
// With nothrow set, Allocate returns null on each failure path instead of throwing, which keeps
// the noexcept promise.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return failing_allocator::Allocate(size, 0, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return failing_allocator::Allocate(size, 0, true);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return failing_allocator::Allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return failing_allocator::Allocate(size, static_cast<std::size_t>(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return failing_allocator::Allocate(size, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return failing_allocator::Allocate(size, static_cast<std::size_t>(alignment), true);
}

// Size and alignment are ignored in all the delete forms below, since Free needs only the pointer.
void operator delete(void* memory) noexcept { failing_allocator::Free(memory); }
void operator delete[](void* memory) noexcept { failing_allocator::Free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    failing_allocator::Free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    failing_allocator::Free(memory);
}
void operator delete(void* memory, std::size_t) noexcept { failing_allocator::Free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { failing_allocator::Free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { failing_allocator::Free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { failing_allocator::Free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    failing_allocator::Free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    failing_allocator::Free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    failing_allocator::Free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    failing_allocator::Free(memory);
}
