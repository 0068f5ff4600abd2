// The structured-exception translator of the MinGW build (windows/se_translator.cpp), linked into
// this program itself. A fault inside the program's code, or inside a system function that the
// program's code called, becomes the translator's C++ exception on a thread with a translator, and
// reaches only catch (...) on a thread without one; a fault that nothing catches, and every fault
// with no frame of the program on its stack, goes on as if no translator existed.
//
// Usage: translator_test.exe [GoogleTest options]   runs the tests
//        translator_test.exe --child MODE           one of the child runs that the tests start
// clang-format off
#include <windows.h>
#include <typeinfo>  // MinGW-w64's <eh.h> uses std::type_info without including it
#include <eh.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <thread>

#include "child_process.h"
#include "hex_text.h"
#include "unreadable_memory.h"

// Leaf functions in assembly, with unwind data but no frame of their own: the fault happens with
// RSP as the call left it (8 bytes off the 16-byte alignment of a function body), and, for the
// second, after pushing (and overwriting) callee-saved registers.
extern "C" void PvwTestStoreFromLeaf(volatile int* target);
extern "C" void PvwTestStoreAfterPush(volatile int* target);
extern "C" void PvwTestIllegalInstruction();
__asm__(R"(
    .text
    .globl PvwTestStoreFromLeaf
    .def PvwTestStoreFromLeaf; .scl 2; .type 32; .endef
    .seh_proc PvwTestStoreFromLeaf
PvwTestStoreFromLeaf:
    .seh_endprologue
    movl $1, (%rcx)
    ret
    .seh_endproc

    .globl PvwTestStoreAfterPush
    .def PvwTestStoreAfterPush; .scl 2; .type 32; .endef
    .seh_proc PvwTestStoreAfterPush
PvwTestStoreAfterPush:
    pushq %rbx
    .seh_pushreg %rbx
    pushq %rsi
    .seh_pushreg %rsi
    pushq %rdi
    .seh_pushreg %rdi
    pushq %r12
    .seh_pushreg %r12
    .seh_endprologue
    movq $0x5eed, %rbx
    movq $0x5eed, %rsi
    movq $0x5eed, %rdi
    movq $0x5eed, %r12
    movl $1, (%rcx)
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbx
    ret
    .seh_endproc

    .globl PvwTestIllegalInstruction
    .def PvwTestIllegalInstruction; .scl 2; .type 32; .endef
    .seh_proc PvwTestIllegalInstruction
PvwTestIllegalInstruction:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    ud2
    addq $40, %rsp
    ret
    .seh_endproc
)");

namespace {

// Read through volatile so that the compiler cannot see the null pointer or the zero.
volatile int* volatile nullTarget = nullptr;
volatile int zeroDivisor = 0;
volatile int quotientSink = 0;
volatile long long volatileFourteen = 14;

struct TranslatedFault : std::exception {
    unsigned code;
    void* address;
    TranslatedFault(unsigned faultCode, void* faultAddress)
        : code(faultCode), address(faultAddress) {}
    const char* what() const noexcept override { return "translated fault"; }
};

void __cdecl ThrowTranslatedFault(unsigned code, EXCEPTION_POINTERS* pointers) {
    throw TranslatedFault(code, pointers->ExceptionRecord->ExceptionAddress);
}

void __cdecl ReturnWithoutThrowing(unsigned, EXCEPTION_POINTERS*) {}

__attribute__((noinline)) void StoreThroughNull() { *nullTarget = 1; }

// msvcrt's own wcslen, not one the compiler could inline into this program.
using LengthFunction = size_t(__cdecl*)(const wchar_t*);
LengthFunction RuntimeLength() {
    return reinterpret_cast<LengthFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "wcslen")));
}

UnreadableMemory& Unreadable() {
    static UnreadableMemory memory;
    return memory;
}

volatile size_t lengthSink = 0;

// The fault happens in msvcrt, with this program's frame below it on the stack.
__attribute__((noinline)) void MeasureUnreadableInRuntime() {
    lengthSink = RuntimeLength()(Unreadable().runningInto(L"host text"));
}

__attribute__((noinline)) void DivideByZero(int dividend) { quotientSink = dividend / zeroDivisor; }

// Keeps a value in a callee-saved register across the faulting call: the unwinder must restore it
// from the frames it passes.
__attribute__((noinline)) long long KeepValueAcrossFault(long long value) {
    long long kept = value * 3;
    try {
        PvwTestStoreAfterPush(nullTarget);
    } catch (const TranslatedFault&) {
        return kept;
    }
    return 0;
}

struct FaultCase {
    const char* name;
    void (*raise)();
    unsigned code;
};

const FaultCase kFaultCases[] = {
    {"store through null", [] { StoreThroughNull(); }, EXCEPTION_ACCESS_VIOLATION},
    {"integer division by zero", [] { DivideByZero(10); }, EXCEPTION_INT_DIVIDE_BY_ZERO},
    {"store from a frameless leaf", [] { PvwTestStoreFromLeaf(nullTarget); },
     EXCEPTION_ACCESS_VIOLATION},
    {"store after a push", [] { PvwTestStoreAfterPush(nullTarget); }, EXCEPTION_ACCESS_VIOLATION},
    {"illegal instruction", [] { PvwTestIllegalInstruction(); }, EXCEPTION_ILLEGAL_INSTRUCTION},
    {"read in a runtime function called from here", [] { MeasureUnreadableInRuntime(); },
     EXCEPTION_ACCESS_VIOLATION},
};

// Restores the thread's translator on every path out of a test.
class ScopedTranslator {
  public:
    explicit ScopedTranslator(_se_translator_function translator)
        : previous_(_set_se_translator(translator)) {}
    ~ScopedTranslator() { _set_se_translator(previous_); }
    ScopedTranslator(const ScopedTranslator&) = delete;
    ScopedTranslator& operator=(const ScopedTranslator&) = delete;

  private:
    _se_translator_function previous_;
};

TEST(Translator, FaultsBecomeExceptions) {
    ScopedTranslator translator(ThrowTranslatedFault);
    for (const FaultCase& fault : kFaultCases) {
        SCOPED_TRACE(fault.name);
        bool caught = false;
        try {
            fault.raise();
        } catch (const std::exception& exception) {
            caught = true;
            const auto* translated = dynamic_cast<const TranslatedFault*>(&exception);
            EXPECT_NE(translated, nullptr);
            if (translated != nullptr) {
                EXPECT_EQ(Hex(translated->code), Hex(fault.code));
                EXPECT_NE(translated->address, nullptr);
            }
        }
        EXPECT_TRUE(caught) << "not caught";
    }
}

// The address is the faulting instruction's: inside the leaf, at its store.
TEST(Translator, AddressIsTheFaultingInstruction) {
    ScopedTranslator translator(ThrowTranslatedFault);
    try {
        PvwTestStoreFromLeaf(nullTarget);
        ADD_FAILURE() << "no fault";
    } catch (const TranslatedFault& fault) {
        EXPECT_EQ(fault.address, reinterpret_cast<void*>(&PvwTestStoreFromLeaf));
    }
}

// A fault in a function of another module keeps that function's address: it is the fault as
// raised, delivered because a frame of this program lies below it.
TEST(Translator, FaultInACalledRuntimeFunction) {
    ASSERT_TRUE(Unreadable().usable());
    ASSERT_NE(RuntimeLength(), nullptr);
    ScopedTranslator translator(ThrowTranslatedFault);
    try {
        MeasureUnreadableInRuntime();
        ADD_FAILURE() << "no fault";
    } catch (const TranslatedFault& fault) {
        EXPECT_EQ(Hex(fault.code), Hex(EXCEPTION_ACCESS_VIOLATION));
        HMODULE raisedIn = nullptr;
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(fault.address), &raisedIn);
        EXPECT_EQ(raisedIn, GetModuleHandleW(L"msvcrt.dll"));
    }
}

// Without a translator, or with one that returns, a fault is not an object of the standard family:
// handlers for std::exception let it pass and catch (...) receives it. On a thread of its own, and
// twice on that thread, so that the first fault leaves nothing behind that changes the second.
TEST(Translator, UntranslatedFaultsReachOnlyCatchAll) {
    ASSERT_TRUE(Unreadable().usable());
    const struct {
        _se_translator_function translator;
        const char* name;
    } translators[] = {
        {nullptr, "no translator"},
        {ReturnWithoutThrowing, "a translator that returns"},
    };
    // The first translator installed in the module puts its handler in place, as the plug-in's
    // DllMain does on the loading thread; the other threads are then covered too.
    ScopedTranslator loadingThread(ThrowTranslatedFault);
    for (const auto& installed : translators) {
        SCOPED_TRACE(installed.name);
        for (const FaultCase& fault : kFaultCases) {
            SCOPED_TRACE(fault.name);
            int caughtByCatchAll = 0;
            int caughtAsException = 0;
            std::thread other([&] {
                if (installed.translator != nullptr) _set_se_translator(installed.translator);
                for (int round = 0; round < 2; ++round) {
                    try {
                        fault.raise();
                    } catch (const std::exception&) {
                        ++caughtAsException;
                    } catch (...) {
                        ++caughtByCatchAll;
                    }
                }
            });
            other.join();
            EXPECT_EQ(caughtAsException, 0);
            EXPECT_EQ(caughtByCatchAll, 2);
        }
    }
}

// A system function may raise an exception of its own for its own handler (OutputDebugString does,
// to reach a debugger): with this program's frame below it on the stack, it is still none of the
// program's business.
TEST(Translator, SoftwareExceptionsOfCalledFunctionsUntouched) {
    const _se_translator_function installed[] = {ThrowTranslatedFault, nullptr};
    for (const _se_translator_function translator : installed) {
        SCOPED_TRACE(translator == nullptr ? "no translator" : "translator");
        ScopedTranslator scoped(translator);
        bool caught = false;
        try {
            OutputDebugStringW(L"translator test\n");
            OutputDebugStringA("translator test\n");
        } catch (...) {
            caught = true;
        }
        EXPECT_FALSE(caught);
    }
}

TEST(Translator, CalleeSavedRegistersSurvive) {
    ScopedTranslator translator(ThrowTranslatedFault);
    const long long value = volatileFourteen;
    EXPECT_EQ(KeepValueAcrossFault(value), 3 * value);
}

TEST(Translator, AThousandFaultsInARow) {
    ScopedTranslator translator(ThrowTranslatedFault);
    int caught = 0;
    for (int i = 0; i < 1000; ++i) {
        try {
            if (i % 2 == 0)
                StoreThroughNull();
            else
                DivideByZero(i);
        } catch (const TranslatedFault&) {
            ++caught;
        }
    }
    EXPECT_EQ(caught, 1000);
}

// g++'s own exceptions pass through the vectored handler untouched, with the translator installed.
TEST(Translator, CxxExceptionsUnchanged) {
    ScopedTranslator translator(ThrowTranslatedFault);
    try {
        throw std::runtime_error("plain");
    } catch (const TranslatedFault&) {
        ADD_FAILURE() << "translated a C++ exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "plain");
    }
}

TEST(Translator, PerThreadAndReturnsThePreviousOne) {
    _se_translator_function before = _set_se_translator(ThrowTranslatedFault);
    EXPECT_EQ(_set_se_translator(ReturnWithoutThrowing), ThrowTranslatedFault);
    _se_translator_function seenOnOtherThread = ThrowTranslatedFault;
    std::thread other([&] { seenOnOtherThread = _set_se_translator(nullptr); });
    other.join();
    EXPECT_EQ(seenOnOtherThread, nullptr);
    EXPECT_EQ(_set_se_translator(before), ReturnWithoutThrowing);
}

// The vectored handler must keep the thread's last error: it also runs for exceptions it passes on,
// between two instructions of code that may be about to read the value.
//
// The first C++ exception of a process sets up the runtime's throwing, and that clears the last
// error whether a handler is installed or not; one thrown before the value is set keeps that out
// of what this test sees.
TEST(Translator, LastErrorKeptForPassedOnExceptions) {
    try {
        throw std::runtime_error("the process's first");
    } catch (const std::runtime_error&) {
    }
    ScopedTranslator translator(ThrowTranslatedFault);
    SetLastError(1234);
    try {
        throw std::runtime_error("passes the handler");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(GetLastError(), 1234u);
}

struct ChildCase {
    const wchar_t* mode;
    const char* name;
};

// Each child raises an access violation that must reach its top-level filter untranslated: nothing
// in the program catches it, or no frame of the program lies on the faulting thread's stack.
const ChildCase kUntranslatedCases[] = {
    {L"translator-returns", "a translator that returns lets the fault go on"},
    {L"thread-without-translator", "a fault that no handler catches goes on"},
    {L"translator-returns-last-error", "the fault goes on with the thread's last error kept"},
    {L"outside-the-program", "a system function's fault with no frame of the program below it"},
};

constexpr DWORD kChildLastError = 4321;

// Ends the child with the fault's code only when the thread's last error is still the one set
// before the fault.
LONG WINAPI EndWithCodeIfLastErrorKept(EXCEPTION_POINTERS* exception) {
    const DWORD lastError = GetLastError();
    TerminateProcess(GetCurrentProcess(), lastError == kChildLastError
                                              ? exception->ExceptionRecord->ExceptionCode
                                              : child::kSetUpFailed);
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST(Translator, UntranslatedFaultsGoOn) {
    for (const ChildCase& childCase : kUntranslatedCases) {
        SCOPED_TRACE(childCase.name);
        EXPECT_EQ(Hex(child::Run(childCase.mode)), Hex(EXCEPTION_ACCESS_VIOLATION));
    }
}

// An application's own exception code (error severity, customer bit), raised in software.
constexpr DWORD kSoftwareCode = 0xE0504657;
// The exit code of a child whose translator turned the exception into a C++ exception.
constexpr DWORD kTranslated = 0x7EA5;

struct RaiseCase {
    const wchar_t* mode;
    const char* name;
    DWORD expected;  // the child's exit code
};

// An exception raised with EXCEPTION_NONCONTINUABLE cannot be continued, and translating it means
// continuing it (at the trampoline): it goes on to the next handler, here the child's top-level
// filter, with its code. RaiseException reports its own address in the system's code, so the
// record that reports an instruction of this program comes from RtlRaiseException, which reports
// its caller's; without the flag that one is translated.
const RaiseCase kRaiseCases[] = {
    {L"raise-noncontinuable", "RaiseException, non-continuable", kSoftwareCode},
    {L"rtl-raise-noncontinuable", "from this program, non-continuable", kSoftwareCode},
    {L"rtl-raise-continuable", "from this program, continuable", kTranslated},
};

TEST(Translator, NonContinuableExceptionsGoOnUntranslated) {
    for (const RaiseCase& raiseCase : kRaiseCases) {
        SCOPED_TRACE(raiseCase.name);
        EXPECT_EQ(Hex(child::Run(raiseCase.mode)), Hex(raiseCase.expected));
    }
}

// RtlRaiseException is exported by ntdll but not declared by MinGW's headers.
using RtlRaiseExceptionFunction = VOID(NTAPI*)(PEXCEPTION_RECORD);

__attribute__((noinline)) void RaiseFromThisProgram(DWORD flags) {
    const auto raise = reinterpret_cast<RtlRaiseExceptionFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlRaiseException")));
    if (raise == nullptr) TerminateProcess(GetCurrentProcess(), child::kSetUpFailed);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = kSoftwareCode;
    record.ExceptionFlags = flags;
    record.ExceptionAddress = reinterpret_cast<void*>(&RaiseFromThisProgram);
    raise(&record);
}

// The child part of a translator test; false when the mode is not one of them.
bool RunTranslatorChild(const std::wstring& mode) {
    if (mode == L"translator-returns") {
        _set_se_translator(ReturnWithoutThrowing);
        StoreThroughNull();
        return true;
    }
    // The handler sees the fault twice, before the translator and when it goes on: neither may
    // leave a value of its own in the thread's last error.
    if (mode == L"translator-returns-last-error") {
        SetUnhandledExceptionFilter(EndWithCodeIfLastErrorKept);
        _set_se_translator(ReturnWithoutThrowing);
        SetLastError(kChildLastError);
        StoreThroughNull();
        return true;
    }
    const bool viaRaiseException = mode == L"raise-noncontinuable";
    const bool nonContinuable = viaRaiseException || mode == L"rtl-raise-noncontinuable";
    if (nonContinuable || mode == L"rtl-raise-continuable") {
        _set_se_translator(ThrowTranslatedFault);
        try {
            if (viaRaiseException) {
                RaiseException(kSoftwareCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
            } else {
                RaiseFromThisProgram(nonContinuable ? EXCEPTION_NONCONTINUABLE : 0);
            }
        } catch (const TranslatedFault& fault) {
            TerminateProcess(GetCurrentProcess(),
                             fault.code == kSoftwareCode ? kTranslated : child::kSetUpFailed);
        }
        return true;
    }
    // Threads of the system's own: std::thread's entry would end the process at its noexcept
    // boundary instead of letting the fault go on.
    if (mode == L"thread-without-translator") {
        _set_se_translator(ThrowTranslatedFault);
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](void*) -> DWORD {
                StoreThroughNull();
                return 0;
            },
            nullptr, 0, nullptr);
        if (thread == nullptr) return false;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return true;
    }
    // The thread starts in msvcrt's wcslen itself, which faults on its argument: the stack holds
    // the system's frames only.
    if (mode == L"outside-the-program") {
        _set_se_translator(ThrowTranslatedFault);
        if (!Unreadable().usable() || RuntimeLength() == nullptr) return false;
        HANDLE thread = CreateThread(
            nullptr, 0,
            reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(RuntimeLength())),
            const_cast<wchar_t*>(Unreadable().unreadable()), 0, nullptr);
        if (thread == nullptr) return false;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return true;
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--child") == 0) {
        child::PrepareChild();
        return static_cast<int>(RunTranslatorChild(argv[2]) ? child::kNoFault
                                                            : child::kSetUpFailed);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
