// Whether this compiler lets a hardware fault unwind from the faulting instruction to a handler in
// the same function, as the plug-in's containment needs: the settings walk reads the host's strings
// in the function whose handler keeps the pairs read before a fault, and a drawing step's handler
// sits in the step that faults. The fault handler throws, as the platform layer's does. Built with
// the project's fault-unwinding flags; the program exits 0 when the exception was caught, and dies
// in std::terminate when the faulting load has no place in the function's handler table.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Fault {};

void Throw(int, siginfo_t*, void*) { throw Fault{}; }

// The loop of a string walk, inlined into the function that catches: the read that faults is not a
// call.
__attribute__((noinline)) long LengthOrMinusOne(const char* text) {
    try {
        long length = 0;
        while (text[length] != 0) ++length;
        return length;
    } catch (const Fault&) {
        return -1;
    }
}

}  // namespace

int main() {
    struct sigaction action {};
    action.sa_sigaction = Throw;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, nullptr) != 0 || sigaction(SIGBUS, &action, nullptr) != 0) {
        return 2;
    }
    const long page = sysconf(_SC_PAGESIZE);
    void* memory =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 2;
    char* text = static_cast<char*>(memory);
    for (long i = 0; i < page; ++i) text[i] = 'x';
    if (mprotect(text + page, page, PROT_NONE) != 0) return 2;
    return LengthOrMinusOne(text) == -1 ? 0 : 3;
}
