// Hardware faults inside a plug-in call become structured exceptions; faults outside stay the
// host's. A small library stands for the plug-in module: a fault is the plug-in's when a frame of
// that library lies on the faulting thread's stack.
#include <dlfcn.h>
#include <eh.h>
#include <fenv.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pvw_module.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <thread>
#include <type_traits>

#include "call_module.h"
#include "fault_instructions.h"

namespace {

// What the test translator saw, thrown as a member of the standard exception family as the
// plug-in's own translator does.
struct TranslatedFault : std::exception {
    DWORD code = 0;
    void* address = nullptr;
    DWORD parameters = 0;
    ULONG_PTR information[2] = {};
    DWORD64 contextRip = 0;
    DWORD64 contextRsp = 0;
};

void __cdecl TranslateForTest(unsigned int code, EXCEPTION_POINTERS* pointers) {
    TranslatedFault fault;
    fault.code = code;
    fault.address = pointers->ExceptionRecord->ExceptionAddress;
    fault.parameters = pointers->ExceptionRecord->NumberParameters;
    fault.information[0] = pointers->ExceptionRecord->ExceptionInformation[0];
    fault.information[1] = pointers->ExceptionRecord->ExceptionInformation[1];
    fault.contextRip = pointers->ContextRecord->Rip;
    fault.contextRsp = pointers->ContextRecord->Rsp;
    throw fault;
}

// The load base of the library that stands for the plug-in module: its module handle.
HMODULE CallModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pvw_test_call_in_module), &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// Runs f as code of the host that the plug-in calls: from a frame of the module.
template <typename F>
void InsideModuleCall(F&& f) {
    using Function = std::remove_reference_t<F>;
    pvw_test_call_in_module([](void* function) { (*static_cast<Function*>(function))(); },
                            const_cast<void*>(static_cast<const void*>(&f)));
}

// Runs f with the test translator and returns the translated fault; fails the test when nothing
// was thrown.
template <typename F>
TranslatedFault TranslatedOutright(F&& f) {
    try {
        f();
    } catch (const TranslatedFault& fault) {
        return fault;
    }
    ADD_FAILURE() << "no fault was translated";
    return {};
}

// The same, with f run inside a module call.
template <typename F>
TranslatedFault Translated(F&& f) {
    return TranslatedOutright([&] { InsideModuleCall(f); });
}

// A page that faults on every access.
class GuardPage {
  public:
    GuardPage() {
        page_ = static_cast<char*>(
            mmap(nullptr, Size(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~GuardPage() { munmap(page_, Size()); }
    GuardPage(const GuardPage&) = delete;
    GuardPage& operator=(const GuardPage&) = delete;
    char* get() const { return page_; }
    static std::size_t Size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

  private:
    char* page_;
};

// The module is attached (handlers installed) and the thread has the test translator.
class FaultTranslation : public ::testing::Test {
  protected:
    void SetUp() override {
        PvwAttachModule(CallModule());
        previous_ = _set_se_translator(TranslateForTest);
    }
    void TearDown() override {
        _set_se_translator(previous_);
        PvwDetachModule(CallModule());
    }

  private:
    _se_translator_function previous_ = nullptr;
};

struct Cleanup {
    bool& ran;
    ~Cleanup() { ran = true; }
};

// Compiled with -fnon-call-exceptions: the store itself may throw, so the frame's cleanup runs.
__attribute__((noinline, no_sanitize("address", "undefined"))) void StoreWithCleanup(
    int* target, bool& cleaned) {
    Cleanup cleanup{cleaned};
    *static_cast<volatile int*>(target) = 1;
}

// Volatile operands and results, so that the division is a real IDIV or DIVSD at run time.
volatile int integerQuotient;
volatile double floatingQuotient;

__attribute__((noinline, no_sanitize("undefined"))) void Divide(int dividend, int divisor) {
    volatile int a = dividend, b = divisor;
    integerQuotient = a / b;
}

__attribute__((noinline)) void DivideFloating(double dividend, double divisor) {
    volatile double a = dividend, b = divisor;
    floatingQuotient = a / b;
}

TEST_F(FaultTranslation, AccessViolationsNameTheFaultingInstructionAndTheData) {
    const GuardPage guard;
    char* const data = guard.get() + 24;

    const TranslatedFault write = Translated([&] { pvw_test_store(data); });
    EXPECT_EQ(write.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(write.address, static_cast<const void*>(pvw_test_store_instruction));
    EXPECT_EQ(write.contextRip, reinterpret_cast<DWORD64>(pvw_test_store_instruction));
    EXPECT_EQ(write.parameters, 2u);
    EXPECT_EQ(write.information[0], 1u);  // write
    EXPECT_EQ(write.information[1], reinterpret_cast<ULONG_PTR>(data));

    const TranslatedFault read = Translated([&] { pvw_test_load(data); });
    EXPECT_EQ(read.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(read.address, static_cast<const void*>(pvw_test_load_instruction));
    EXPECT_EQ(read.information[0], 0u);  // read
    EXPECT_EQ(read.information[1], reinterpret_cast<ULONG_PTR>(data));

    const TranslatedFault null = Translated([] { pvw_test_store(nullptr); });
    EXPECT_EQ(null.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(null.address, static_cast<const void*>(pvw_test_store_instruction));
    EXPECT_EQ(null.information[1], 0u);
}

TEST_F(FaultTranslation, AFaultIsTheModulesWhereverTheFaultingInstructionLiesBelowItsFrame) {
    const GuardPage guard;
    char* const unreadable = guard.get();
    struct Case {
        const char* where;
        std::function<void()> fault;
        const void* address;
    };
    const Case cases[] = {
        {"in the module's own code", [] { pvw_test_store_in_module(nullptr); }, nullptr},
        // The instruction lies in the C library; only the caller's frame is the module's.
        {"in the C library, called by the module", [&] { pvw_test_strlen_in_module(unreadable); },
         unreadable},
        {"in the host's code, called by the module",
         [&] { InsideModuleCall([&] { pvw_test_load(unreadable + 8); }); }, unreadable + 8},
        {"two module calls deep",
         [&] { InsideModuleCall([&] { InsideModuleCall([] { pvw_test_store(nullptr); }); }); },
         nullptr},
    };
    for (const Case& c : cases) {
        const TranslatedFault fault = TranslatedOutright(c.fault);
        EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION) << c.where;
        EXPECT_EQ(fault.information[1], reinterpret_cast<ULONG_PTR>(c.address)) << c.where;
    }
}

TEST_F(FaultTranslation, BusErrorIsAnAccessViolation) {
    // Touching a file mapping beyond the end of its file raises SIGBUS.
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const std::size_t page = GuardPage::Size();
    ASSERT_EQ(ftruncate(fileno(file), static_cast<off_t>(page)), 0);
    void* mapping = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(file), 0);
    ASSERT_NE(mapping, MAP_FAILED);
    char* const beyondEnd = static_cast<char*>(mapping) + page + 8;

    const TranslatedFault fault = Translated([&] { pvw_test_load(beyondEnd); });
    EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(fault.address, static_cast<const void*>(pvw_test_load_instruction));
    EXPECT_EQ(fault.information[1], reinterpret_cast<ULONG_PTR>(beyondEnd));
    munmap(mapping, 2 * page);
    fclose(file);
}

TEST_F(FaultTranslation, FaultInCompiledCodeRunsTheFaultingFramesCleanups) {
    bool cleaned = false;
    const TranslatedFault fault = Translated([&] { StoreWithCleanup(nullptr, cleaned); });
    EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(fault.information[0], 1u);
}

TEST_F(FaultTranslation, CallThroughABadPointerUnwindsFromTheCaller) {
    const GuardPage guard;
    auto* const function = reinterpret_cast<void (*)()>(guard.get());
    const TranslatedFault fault = Translated([&] { function(); });
    EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(fault.address, static_cast<void*>(guard.get()));
    EXPECT_EQ(fault.information[0], 8u);  // execute
    EXPECT_EQ(fault.information[1], reinterpret_cast<ULONG_PTR>(guard.get()));

    void (*volatile null)() = nullptr;
    EXPECT_EQ(Translated([&] { null(); }).address, nullptr);
}

TEST_F(FaultTranslation, DivideErrorsTellZeroFromOverflow) {
    static const std::int64_t divisors[] = {0, 0, -1};
    struct Case {
        const char* form;
        std::function<void()> divide;
        DWORD code;
    };
    const Case cases[] = {
        {"C++ int / 0", [] { Divide(7, 0); }, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"C++ INT_MIN / -1", [] { Divide(INT_MIN, -1); }, EXCEPTION_INT_OVERFLOW},
        {"idivl reg / 0", [] { pvw_test_idiv32_register(7, 0); }, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"idivl reg INT_MIN / -1", [] { pvw_test_idiv32_register(INT32_MIN, -1); },
         EXCEPTION_INT_OVERFLOW},
        {"idivq mem / 0", [] { pvw_test_idiv64_memory(7, &divisors[0]); },
         EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"idivq mem INT64_MIN / -1", [] { pvw_test_idiv64_memory(INT64_MIN, &divisors[2]); },
         EXCEPTION_INT_OVERFLOW},
        {"idivq indexed / 0", [] { pvw_test_idiv64_indexed(7, divisors, 0); },
         EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"idivq indexed INT64_MIN / -1", [] { pvw_test_idiv64_indexed(INT64_MIN, divisors, 1); },
         EXCEPTION_INT_OVERFLOW},
        {"idivl rip / 0",
         [] {
             pvw_test_divisor = 0;
             pvw_test_idiv32_rip_relative(7);
         },
         EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"idivl rip INT_MIN / -1",
         [] {
             pvw_test_divisor = -1;
             pvw_test_idiv32_rip_relative(INT32_MIN);
         },
         EXCEPTION_INT_OVERFLOW},
        {"divb %dh / 0", [] { pvw_test_div8_high_register(0x100, 0); },
         EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"divb %dh quotient too large", [] { pvw_test_div8_high_register(0x1000, 1); },
         EXCEPTION_INT_OVERFLOW},
        {"idivw reg / 0", [] { pvw_test_idiv16_register(7, 0); }, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"idivw reg INT16_MIN / -1", [] { pvw_test_idiv16_register(INT16_MIN, -1); },
         EXCEPTION_INT_OVERFLOW},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Translated(c.divide).code, c.code) << c.form;
    }
}

TEST_F(FaultTranslation, FloatingPointDivisionByZeroWhenTrapsAreEnabled) {
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO);
    const TranslatedFault fault = Translated([] { DivideFloating(1.0, 0.0); });
    // The thread's own floating-point settings survive the unwinding out of the handler.
    const int enabled = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(fault.code, EXCEPTION_FLT_DIVIDE_BY_ZERO);
    EXPECT_EQ(enabled, FE_DIVBYZERO);
}

TEST_F(FaultTranslation, IllegalInstruction) {
    const TranslatedFault fault = Translated([] { pvw_test_illegal(); });
    EXPECT_EQ(fault.code, EXCEPTION_ILLEGAL_INSTRUCTION);
    EXPECT_EQ(fault.address, static_cast<const void*>(pvw_test_illegal_instruction));
}

TEST_F(FaultTranslation, AThousandFaultsInARowAreAllContained) {
    int translated = 0;
    for (int i = 0; i < 1000; ++i) {
        try {
            InsideModuleCall([&] {
                switch (i % 3) {
                    case 0:
                        pvw_test_store(nullptr);
                        break;
                    case 1:
                        Divide(i, 0);
                        break;
                    default:
                        pvw_test_illegal();
                }
            });
        } catch (const TranslatedFault&) {
            ++translated;
        }
    }
    EXPECT_EQ(translated, 1000);
    // The mask the faults ran under was put back each time: nothing is left blocked.
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int signal : {SIGSEGV, SIGFPE, SIGILL, SIGBUS}) EXPECT_EQ(sigismember(&mask, signal), 0);
}

// Where a thread has no translator, the structured exception stays untranslated: only catch (...)
// receives it.
enum class Caught { nothing, standard, any };

Caught CatchStoreToNull() {
    try {
        InsideModuleCall([] { pvw_test_store(nullptr); });
    } catch (const std::exception&) {
        return Caught::standard;
    } catch (...) {
        return Caught::any;
    }
    return Caught::nothing;
}

TEST_F(FaultTranslation, WithoutTranslatorOnlyCatchAllReceivesTheFault) {
    const _se_translator_function ours = _set_se_translator(nullptr);
    EXPECT_EQ(ours, &TranslateForTest);
    EXPECT_EQ(CatchStoreToNull(), Caught::any);
    _set_se_translator(ours);
    EXPECT_EQ(CatchStoreToNull(), Caught::standard);
}

TEST_F(FaultTranslation, TranslatorIsPerThread) {
    Caught onOtherThread = Caught::nothing;
    _se_translator_function otherThreadsTranslator = &TranslateForTest;
    std::thread other([&] {
        otherThreadsTranslator = _set_se_translator(nullptr);
        onOtherThread = CatchStoreToNull();
    });
    other.join();
    EXPECT_EQ(otherThreadsTranslator, nullptr);
    EXPECT_EQ(onOtherThread, Caught::any);
    EXPECT_EQ(CatchStoreToNull(), Caught::standard);
}

void __cdecl ReturningTranslator(unsigned int, EXCEPTION_POINTERS*) {}

TEST_F(FaultTranslation, TranslatorThatReturnsLeavesTheFaultUntranslated) {
    _set_se_translator(ReturningTranslator);
    EXPECT_EQ(CatchStoreToNull(), Caught::any);
}

// ---- Faults that are not the plug-in's
// ----------------------------------------------------------- Each runs in a child process with a
// known host handler in place before the layer attaches.

void HostHandlerWithInfo(int, siginfo_t* info, void*) {
    _exit(info->si_addr == reinterpret_cast<void*>(16) ? 42 : 41);
}
void HostPlainHandler(int) { _exit(43); }

void SetHostHandler(int signal, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigaction(signal, &action, nullptr);
}
void SetHostHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigaction(signal, &action, nullptr);
}

// With the module attached: faults without a frame of it on the stack are the host's.
using HostFaultDeathTest = ::testing::Test;

TEST_F(HostFaultDeathTest, HostFaultWithDefaultActionKillsWithItsOwnSignal) {
    struct Case {
        int signal;
        void (*fault)();
    };
    const Case cases[] = {
        {SIGSEGV, [] { pvw_test_store(nullptr); }},
        {SIGFPE, [] { Divide(1, 0); }},
        {SIGILL, [] { pvw_test_illegal(); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                SetHostHandler(c.signal, SIG_DFL);
                PvwAttachModule(CallModule());
                _set_se_translator(TranslateForTest);
                c.fault();
            },
            ::testing::KilledBySignal(c.signal), "")
            << strsignal(c.signal);
    }
}

TEST_F(HostFaultDeathTest, HostFaultReachesTheHostsOwnHandler) {
    EXPECT_EXIT(
        {
            SetHostHandler(SIGSEGV, HostHandlerWithInfo);
            PvwAttachModule(CallModule());
            pvw_test_store(reinterpret_cast<void*>(16));
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_EXIT(
        {
            SetHostHandler(SIGSEGV, HostPlainHandler);
            PvwAttachModule(CallModule());
            pvw_test_store(nullptr);
        },
        ::testing::ExitedWithCode(43), "");
    // An ignored fault cannot be ignored: the kernel's default action applies.
    EXPECT_EXIT(
        {
            SetHostHandler(SIGSEGV, SIG_IGN);
            PvwAttachModule(CallModule());
            pvw_test_store(nullptr);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(HostFaultDeathTest, FaultsTheLayerCannotUnwindStayTheHosts) {
    // Inside a plug-in call, but in code without frame information: throwing would terminate.
    EXPECT_EXIT(
        {
            SetHostHandler(SIGSEGV, HostHandlerWithInfo);
            PvwAttachModule(CallModule());
            _set_se_translator(TranslateForTest);
            InsideModuleCall(
                [] { pvw_test_store_without_unwind_info(reinterpret_cast<void*>(16)); });
        },
        ::testing::ExitedWithCode(42), "");
    // A SIGSEGV that someone sends is no fault of the plug-in's.
    EXPECT_EXIT(
        {
            SetHostHandler(SIGSEGV, SIG_DFL);
            PvwAttachModule(CallModule());
            _set_se_translator(TranslateForTest);
            InsideModuleCall([] { raise(SIGSEGV); });
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

// Exits 42 when the host's handler sees the fault as it was raised: at the faulting instruction,
// for the faulting data address.
const void* expectedInstruction = nullptr;
const void* expectedData = nullptr;
void HostHandlerCheckingTheFault(int, siginfo_t* info, void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    const auto* instruction = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
    _exit(info->si_addr == expectedData && instruction == expectedInstruction ? 42 : 41);
}

TEST_F(HostFaultDeathTest, WithoutAFrameOfTheModuleTheFaultReachesTheHostAsRaised) {
    const GuardPage guard;
    char* const page = guard.get();
    enum Setting { plain, detachFirst, onSignalStack };
    struct Case {
        const char* name;
        Setting setting;
        std::function<void()> fault;
        const void* instruction;
    };
    const Case cases[] = {
        {"in the host's code", plain, [&] { pvw_test_store(page); }, pvw_test_store_instruction},
        {"below the frame of a module that was detached", detachFirst,
         [&] { InsideModuleCall([&] { pvw_test_store(page); }); }, pvw_test_store_instruction},
        // Looked at as if the call had faulted, to walk the stack; the host gets the fault back as
        // the kernel raised it.
        {"a call through a bad pointer in the host's code", plain,
         [&] {
             void (*volatile function)() = reinterpret_cast<void (*)()>(page);
             function();
         },
         page},
        {"under a return address the unwinder cannot read", plain,
         [&] { pvw_test_store_under_unreadable_return(page); },
         pvw_test_store_under_unreadable_return_instruction},
        // The call's return address would be read from the stack pointer, which points nowhere.
        {"a jump to nowhere with the stack pointer nowhere", onSignalStack,
         [&] { pvw_test_jump_with_unreadable_stack(page); }, page},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                if (c.setting == onSignalStack) {
                    stack_t alternate{};
                    alternate.ss_size = 1 << 16;
                    alternate.ss_sp = mmap(nullptr, alternate.ss_size, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    sigaltstack(&alternate, nullptr);
                    struct sigaction host {};
                    host.sa_sigaction = HostHandlerCheckingTheFault;
                    host.sa_flags = SA_SIGINFO | SA_ONSTACK;
                    sigaction(SIGSEGV, &host, nullptr);
                } else {
                    SetHostHandler(SIGSEGV, HostHandlerCheckingTheFault);
                }
                PvwAttachModule(CallModule());
                _set_se_translator(TranslateForTest);
                if (c.setting == detachFirst) {
                    PvwAttachModule(nullptr);  // the handlers stay installed
                    PvwDetachModule(CallModule());
                }
                expectedInstruction = c.instruction;
                expectedData = page;
                c.fault();
                _exit(40);
            },
            ::testing::ExitedWithCode(42), "")
            << c.name;
    }
}

// A host that handles its faults on a signal stack of its own: the walk from the handler reaches
// the faulting thread's stack through the signal frame, wherever the two stacks lie.
bool translatedOnSignalStack = false;

void __cdecl TranslateOnSignalStack(unsigned int code, EXCEPTION_POINTERS* pointers) {
    stack_t current{};
    sigaltstack(nullptr, &current);
    translatedOnSignalStack = (current.ss_flags & SS_ONSTACK) != 0;
    TranslateForTest(code, pointers);
}

// The thread's stack lies in the program's data, below the signal stack mapped later: the frames
// the walk meets after the signal frame lie lower than those before it.
alignas(64) char threadStack[1 << 20];

void* FaultWithSignalStack(void*) {
    const std::size_t size = 1 << 16;
    void* signalStack =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (signalStack == MAP_FAILED || static_cast<char*>(signalStack) < threadStack) {
        return reinterpret_cast<void*>(3);
    }
    stack_t alternate{};
    alternate.ss_sp = signalStack;
    alternate.ss_size = size;
    sigaltstack(&alternate, nullptr);
    _set_se_translator(TranslateOnSignalStack);
    try {
        InsideModuleCall([] { pvw_test_store(nullptr); });
    } catch (const TranslatedFault&) {
        return reinterpret_cast<void*>(translatedOnSignalStack ? 0 : 2);
    }
    return reinterpret_cast<void*>(1);
}

TEST_F(HostFaultDeathTest, FaultOnTheHostsSignalStackIsStillTheModules) {
    EXPECT_EXIT(
        {
            struct sigaction host {};
            host.sa_sigaction = HostHandlerWithInfo;
            host.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigaction(SIGSEGV, &host, nullptr);
            PvwAttachModule(CallModule());
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstack(&attributes, threadStack, sizeof threadStack);
            pthread_t thread;
            void* result = reinterpret_cast<void*>(4);
            if (pthread_create(&thread, &attributes, FaultWithSignalStack, nullptr) == 0) {
                pthread_join(thread, &result);
            }
            _exit(static_cast<int>(reinterpret_cast<std::intptr_t>(result)));
        },
        ::testing::ExitedWithCode(0), "");
}

// The flags a handler was installed with; the C library adds its own restorer flag once a handler
// has gone through it.
int UserFlags(const struct sigaction& action) { return action.sa_flags & ~0x04000000; }

TEST(FaultHandlers, LastDetachPutsBackTheHostsHandlers) {
    struct sigaction original {};
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &original), 0);

    PvwAttachModule(nullptr);
    PvwAttachModule(nullptr);  // a second plug-in module
    struct sigaction attached {};
    sigaction(SIGSEGV, nullptr, &attached);
    EXPECT_NE(attached.sa_sigaction, original.sa_sigaction);

    PvwDetachModule(nullptr);
    struct sigaction oneLeft {};
    sigaction(SIGSEGV, nullptr, &oneLeft);
    EXPECT_EQ(oneLeft.sa_sigaction, attached.sa_sigaction);

    PvwDetachModule(nullptr);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction restored {};
        sigaction(signal, nullptr, &restored);
        if (signal == SIGSEGV) {
            EXPECT_EQ(restored.sa_sigaction, original.sa_sigaction);
            EXPECT_EQ(UserFlags(restored), UserFlags(original));
        }
        EXPECT_NE(restored.sa_sigaction, attached.sa_sigaction) << strsignal(signal);
    }
}

}  // namespace
