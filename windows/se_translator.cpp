// The runtime's structured-exception translator for the MinGW-w64 build of the plug-in.
//
// Microsoft's C++ runtime calls the translator installed with _set_se_translator from its own frame
// handler when a structured exception (an access violation, an integer division by zero) passes a
// C++ frame, and the C++ exception the translator throws unwinds from there. g++ has no such hook:
// its frame handler ignores every exception code but its own, and msvcrt's _set_se_translator
// stores a translator nobody calls. So this module defines _set_se_translator itself and calls the
// translator from a vectored exception handler:
//
//   - the translator is per thread (a TLS slot), and installing one returns the one it replaces;
//   - for a fault raised by an instruction of this module on a thread with a translator, the
//   handler
//     rewrites the faulting context so that the faulting frame appears to have called
//     FaultTrampoline, and continues execution there; the trampoline calls the translator, whose
//     throw unwinds through the trampoline into the faulting frame and on to an ordinary catch;
//   - every other exception (another module's, a thread without a translator, a C++ throw, a stack
//     overflow) is left to the system's search, as if this handler did not exist. Note that a fault
//     on a thread without a translator is not catchable by g++'s catch (...): it goes on to the
//     host's handlers or ends the process, as with an MSVC build without asynchronous exceptions.
//
// Every function of this module has unwind data (g++ for x64 Windows always emits it, and the
// plug-in is compiled with -fnon-call-exceptions so that each trapping instruction lies in a
// call-site range of its function); the trampoline below carries its own.

#include "se_translator.h"

#include <windows.h>

#include <new>

// Declared exactly as <eh.h> declares it (C++ linkage, C++ callers) and once more with C linkage,
// so that a caller using either declaration binds to this definition instead of to msvcrt's
// import, whose translator is never called for code built by g++.
typedef void(__cdecl* _se_translator_function)(unsigned int, struct _EXCEPTION_POINTERS*);
_se_translator_function __cdecl _set_se_translator(_se_translator_function translator);
extern "C" _se_translator_function __cdecl PvwSetSeTranslator(
    _se_translator_function translator) __asm__("_set_se_translator");

extern "C" void PvwFaultTrampoline();

extern "C" [[noreturn]] void PvwRunTranslator();

namespace {

// The exception codes that libgcc's SEH unwinder raises for a C++ throw and its two unwind phases:
// they belong to g++'s own frame handlers.
constexpr DWORD kGccThrow = 0x20474343;
constexpr DWORD kGccUnwind = 0x21474343;
constexpr DWORD kGccForcedUnwind = 0x22474343;

// A thread's translator and the copy of the fault it is about to translate. The copy is taken in
// the vectored handler because the system's records live in the stack space that the trampoline
// reuses once execution continues.
struct alignas(16) ThreadTranslation {
    CONTEXT context;  // first: CONTEXT needs 16-byte alignment
    EXCEPTION_RECORD record;
    EXCEPTION_POINTERS pointers;
    _se_translator_function translator = nullptr;
    // Set when the translator returned instead of throwing: the fault is raised again as it was,
    // and this time the handler lets it go on.
    bool passing = false;
    ThreadTranslation* next = nullptr;
};

LONG CALLBACK DispatchFault(EXCEPTION_POINTERS* exception);

class TranslationRegistry;
// Set once the registry exists, cleared when it goes: the handler must never construct it itself.
TranslationRegistry* volatile installedRegistry = nullptr;

// The address range of the image this code was loaded from: the plug-in's DLL, or the executable
// that links it statically.
struct ModuleRange {
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;

    static ModuleRange OfThisCode() {
        HMODULE module = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(&DispatchFault), &module))
            return {};
        const auto base = reinterpret_cast<const unsigned char*>(module);
        const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        return {base, base + headers->OptionalHeader.SizeOfImage};
    }

    bool contains(const void* address) const {
        const auto byte = static_cast<const unsigned char*>(address);
        return byte >= begin && byte < end;
    }
};

// Process-wide part: the TLS slot, the vectored handler, and every thread's block (so that
// unloading the module frees them and removes the handler, which must not outlive this code).
class TranslationRegistry {
  public:
    TranslationRegistry()
        : module_(ModuleRange::OfThisCode()),
          slot_(TlsAlloc()),
          handler_(slot_ == TLS_OUT_OF_INDEXES ? nullptr
                                               : AddVectoredExceptionHandler(1, DispatchFault)) {}

    ~TranslationRegistry() {
        if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
        installedRegistry = nullptr;
        AcquireSRWLockExclusive(&lock_);
        while (blocks_ != nullptr) {
            ThreadTranslation* next = blocks_->next;
            delete blocks_;
            blocks_ = next;
        }
        ReleaseSRWLockExclusive(&lock_);
        if (slot_ != TLS_OUT_OF_INDEXES) TlsFree(slot_);
    }

    TranslationRegistry(const TranslationRegistry&) = delete;
    TranslationRegistry& operator=(const TranslationRegistry&) = delete;

    bool usable() const { return handler_ != nullptr; }
    const ModuleRange& module() const { return module_; }

    // The calling thread's block, or null. Keeps the thread's last-error value: the vectored
    // handler runs between an instruction and the next one of code that may be about to read it.
    ThreadTranslation* current() const {
        if (slot_ == TLS_OUT_OF_INDEXES) return nullptr;
        const DWORD lastError = GetLastError();
        auto block = static_cast<ThreadTranslation*>(TlsGetValue(slot_));
        SetLastError(lastError);
        return block;
    }

    ThreadTranslation* currentOrNew() {
        ThreadTranslation* block = current();
        if (block != nullptr || !usable()) return block;
        block = new (std::nothrow) ThreadTranslation;
        if (block == nullptr) return nullptr;
        if (!TlsSetValue(slot_, block)) {
            delete block;
            return nullptr;
        }
        AcquireSRWLockExclusive(&lock_);
        block->next = blocks_;
        blocks_ = block;
        ReleaseSRWLockExclusive(&lock_);
        return block;
    }

  private:
    ModuleRange module_;
    DWORD slot_;
    PVOID handler_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    ThreadTranslation* blocks_ = nullptr;
};

// Made by the first installation of a translator (which adds the vectored handler). It is never
// destroyed by the static destructors: only the unloading of the module takes it down, through
// PvwReleaseTranslation, because at process exit the other threads are gone (one may have held the
// registry's lock) and the handler in still mapped code harms nobody.
alignas(TranslationRegistry) unsigned char registryStorage[sizeof(TranslationRegistry)];

TranslationRegistry& Registry() {
    static TranslationRegistry* const registry = new (registryStorage) TranslationRegistry;
    return *registry;
}

bool IsTranslatable(const EXCEPTION_RECORD& record, const ModuleRange& module) {
    if (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) return false;
    switch (record.ExceptionCode) {
        case kGccThrow:
        case kGccUnwind:
        case kGccForcedUnwind:
        // Translating needs stack: after an overflow there is none left to throw on.
        case STATUS_STACK_OVERFLOW:
            return false;
        default:
            return module.contains(record.ExceptionAddress);
    }
}

LONG CALLBACK DispatchFault(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    TranslationRegistry* registry = installedRegistry;
    if (registry == nullptr || !IsTranslatable(record, registry->module()))
        return EXCEPTION_CONTINUE_SEARCH;
    ThreadTranslation* thread = registry->current();
    if (thread == nullptr || thread->translator == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    if (thread->passing) {
        thread->passing = false;
        if (record.ExceptionAddress == thread->record.ExceptionAddress &&
            record.ExceptionCode == thread->record.ExceptionCode)
            return EXCEPTION_CONTINUE_SEARCH;
    }

    thread->record = record;
    thread->record.ExceptionRecord = nullptr;
    thread->context = *exception->ContextRecord;
    // Only the part of the record that a plain CONTEXT holds was copied: no extended state.
    thread->context.ContextFlags = CONTEXT_FULL;
    thread->pointers.ExceptionRecord = &thread->record;
    thread->pointers.ContextRecord = &thread->context;

    // The faulting frame "calls" the trampoline: its return address is one byte into the faulting
    // instruction, so that the unwinder, which looks up the instruction before a return address,
    // finds the faulting instruction's own call-site range. The trampoline stores the address
    // (passed in RAX, a volatile register the faulting frame no longer needs) in the slot that RSP
    // points to; writing it here instead would write into the stack that holds the system's
    // records while it still uses them.
    CONTEXT& context = *exception->ContextRecord;
    context.Rax = context.Rip + 1;
    context.Rsp -= sizeof(DWORD64);
    context.Rip = reinterpret_cast<DWORD64>(&PvwFaultTrampoline);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

// Entered from the trampoline, on the faulting thread, with the fault's copy in the thread's block.
extern "C" [[noreturn]] void PvwRunTranslator() {
    ThreadTranslation* thread = Registry().current();
    thread->translator(thread->record.ExceptionCode, &thread->pointers);
    // The translator returned without throwing: the fault is not turned into a C++ exception. Raise
    // it again, exactly where it happened, and let the system's search have it this time.
    thread->passing = true;
    RtlRestoreContext(&thread->context, nullptr);
    __builtin_unreachable();
}

// Entry: RSP points at the return-address slot of the faulting frame's "call", RAX holds the return
// address. The frame pointer makes the unwinder independent of the realignment below: the faulting
// frame's RSP may have had any alignment at the fault (a leaf function between two pushes).
__asm__(R"(
    .text
    .p2align 4
    .globl PvwFaultTrampoline
    .def PvwFaultTrampoline; .scl 2; .type 32; .endef
    .seh_proc PvwFaultTrampoline
PvwFaultTrampoline:
    movq %rax, (%rsp)
    pushq %rbp
    .seh_pushreg %rbp
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    .seh_endprologue
    andq $-16, %rsp
    subq $32, %rsp
    call PvwRunTranslator
    int3
    .seh_endproc
)");

_se_translator_function __cdecl _set_se_translator(_se_translator_function translator) {
    // Installing nothing on a thread that never had a translator needs no block and no handler.
    if (translator == nullptr && installedRegistry == nullptr) return nullptr;
    TranslationRegistry& registry = Registry();
    installedRegistry = &registry;
    ThreadTranslation* thread =
        translator == nullptr ? registry.current() : registry.currentOrNew();
    if (thread == nullptr) return nullptr;
    _se_translator_function previous = thread->translator;
    thread->translator = translator;
    thread->passing = false;
    return previous;
}

extern "C" _se_translator_function __cdecl PvwSetSeTranslator(_se_translator_function translator) {
    return _set_se_translator(translator);
}

void PvwReleaseTranslation() {
    // installedRegistry is set only once the registry exists; the destructor removes the vectored
    // handler, frees every thread's block (and with it the loading thread's translator) and the TLS
    // slot, so that nothing in the process points into the module once it is unmapped.
    if (TranslationRegistry* registry = installedRegistry; registry != nullptr)
        registry->~TranslationRegistry();
}

// A caller compiled against <eh.h> declares _set_se_translator as imported from the runtime DLL and
// calls it through the import pointer __imp_<name>; GNU ld does not bind such a reference to a
// definition in the module itself. These two pointers take the import slot's place, for the C++
// name and the C name.
using SetTranslatorFunction = _se_translator_function(__cdecl*)(_se_translator_function);
extern "C" {
extern const SetTranslatorFunction importOfCxxSetTranslator __asm__(
    "__imp__Z18_set_se_translatorPFvjP19_EXCEPTION_POINTERSE");
extern const SetTranslatorFunction importOfCSetTranslator __asm__("__imp__set_se_translator");
}
const SetTranslatorFunction importOfCxxSetTranslator = &_set_se_translator;
const SetTranslatorFunction importOfCSetTranslator = &PvwSetSeTranslator;
