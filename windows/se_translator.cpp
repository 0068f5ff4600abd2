// The runtime's structured-exception translator for the MinGW-w64 build of the plug-in, and the
// delivery of hardware faults to the plug-in's catch-all handlers on every thread.
//
// Microsoft's C++ runtime calls the translator installed with _set_se_translator from its own frame
// handler when a structured exception (an access violation, an integer division by zero) passes a
// C++ frame, and the C++ exception the translator throws unwinds from there; with asynchronous
// exceptions, a catch (...) also receives a structured exception that no translator turned into an
// object. g++ has no such hook: its frame handler ignores every exception code but its own, and
// msvcrt's _set_se_translator stores a translator nobody calls. So this module defines
// _set_se_translator itself and delivers faults from a vectored exception handler:
//
//   - the translator is per thread (a TLS slot), and installing one returns the one it replaces;
//   - a fault is this module's when a frame of this module's code lies on the faulting thread's
//     stack: the faulting instruction is this module's, or the faulting code (msvcrt's wcslen
//     reading a host string, say) was called from it. The handler rewrites the faulting context
//     so that the faulting frame appears to have called FaultTrampoline, and continues execution
//     there; the trampoline calls the thread's translator, whose throw unwinds through the
//     trampoline into the faulting frame and on to an ordinary catch. Without a translator, or
//     when the translator returns, it throws an object of a class outside the standard exception
//     family, which only catch (...) receives, provided some handler will catch it; otherwise the
//     fault is raised again as it was and goes on to the host's handlers;
//   - every other exception (the host's faults, on any thread; a C++ throw; a stack overflow; a
//     software exception that a system function raises for its own handler) is left to the
//     system's search, as if this handler did not exist.
//
// Being a vectored handler, it runs before any frame-based handler: a handler of a system function
// between the fault and the module's frame does not get the fault first, as it would in the
// system's own search. The plug-in calls no system function that catches faults of its own
// (IsBadReadPtr and the like).
//
// The platform layer's fault dispatch on Linux decides the same way, by a frame of an attached
// module on the faulting thread's stack, and delivers the same two kinds of object. It differs in
// three points: there a fault that the plug-in does not catch ends in std::terminate, here it goes
// on to the host as raised; there only the processor's faults exist (signals), here an exception
// raised by this module's own instruction counts whatever its code (a breakpoint, say); and here
// the walk gives up after a fixed depth, where there it reads the whole stack.
//
// Every function of this module has unwind data (g++ for x64 Windows always emits it, and the
// plug-in is compiled with -fnon-call-exceptions so that each trapping instruction lies in a
// call-site range of its function); the trampoline below carries its own.

#include "se_translator.h"

#include <cxxabi.h>
#include <unwind.h>
#include <windows.h>

#include <cstddef>
#include <new>
#include <typeinfo>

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

// The floating-point codes that SSE raises together, which have no name in <winnt.h>.
constexpr DWORD kFloatMultipleFaults = 0xC00002B4;
constexpr DWORD kFloatMultipleTraps = 0xC00002B5;

// How far up the stack a frame of this module is looked for. The plug-in's calls into the system
// are shallow; a walk that has not met the module by then is in the host's code.
constexpr unsigned kDeepestFrame = 256;

// What a fault on a thread without a translator (or whose translator returned) becomes: not a
// std::exception, so only catch (...) receives it, as only catch (...) receives an untranslated
// structured exception from Microsoft's compiler.
struct UntranslatedStructuredException {
    DWORD code;
    void* address;
};

// A thread's translator and the copy of the fault it is about to deliver. The copy is taken in the
// vectored handler because the system's records live in the stack space that the trampoline
// reuses once execution continues.
struct alignas(16) ThreadTranslation {
    CONTEXT context;  // first: CONTEXT needs 16-byte alignment
    EXCEPTION_RECORD record;
    EXCEPTION_POINTERS pointers;
    _se_translator_function translator = nullptr;
    // Set when the fault found no handler: it is raised again as it was, and this time the
    // vectored handler lets it go on.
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
    bool contains(DWORD64 address) const {
        return contains(reinterpret_cast<const void*>(static_cast<ULONG_PTR>(address)));
    }
};

// Process-wide part: the TLS slot, the vectored handler, and every thread's block (so that
// unloading the module frees them and removes the handler, which must not outlive this code).
// Blocks come straight from VirtualAlloc: the first fault of a thread makes its block inside the
// vectored handler, and the fault may have struck inside the heap, with its lock held.
class TranslationRegistry {
  public:
    TranslationRegistry()
        : module_(ModuleRange::OfThisCode()),
          slot_(TlsAlloc()),
          walkingSlot_(TlsAlloc()),
          handler_(slot_ == TLS_OUT_OF_INDEXES || walkingSlot_ == TLS_OUT_OF_INDEXES
                       ? nullptr
                       : AddVectoredExceptionHandler(1, DispatchFault)) {}

    ~TranslationRegistry() {
        if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
        installedRegistry = nullptr;
        AcquireSRWLockExclusive(&lock_);
        while (blocks_ != nullptr) {
            ThreadTranslation* next = blocks_->next;
            blocks_->~ThreadTranslation();
            VirtualFree(blocks_, 0, MEM_RELEASE);
            blocks_ = next;
        }
        ReleaseSRWLockExclusive(&lock_);
        if (slot_ != TLS_OUT_OF_INDEXES) TlsFree(slot_);
        if (walkingSlot_ != TLS_OUT_OF_INDEXES) TlsFree(walkingSlot_);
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

    // The calling thread's block, made when it has none; null when that fails. Keeps the last
    // error too.
    ThreadTranslation* currentOrNew() {
        ThreadTranslation* block = current();
        if (block != nullptr || !usable()) return block;
        const DWORD lastError = GetLastError();
        void* memory = VirtualAlloc(nullptr, sizeof(ThreadTranslation), MEM_COMMIT | MEM_RESERVE,
                                    PAGE_READWRITE);
        if (memory != nullptr) {
            block = new (memory) ThreadTranslation;
            if (TlsSetValue(slot_, block)) {
                AcquireSRWLockExclusive(&lock_);
                block->next = blocks_;
                blocks_ = block;
                ReleaseSRWLockExclusive(&lock_);
            } else {
                block->~ThreadTranslation();
                VirtualFree(memory, 0, MEM_RELEASE);
                block = nullptr;
            }
        }
        SetLastError(lastError);
        return block;
    }

    // Marks the calling thread as walking its stack inside the vectored handler; false when it
    // already is. The walk reads what the frames say, and a host's frame pointer may hold garbage:
    // the fault that the walk then raises comes back to the handler, which must leave it to the
    // system instead of taking it for the module's (the handler's own frame is the module's).
    // Both keep the thread's last error.
    bool beginWalk() {
        const DWORD lastError = GetLastError();
        const bool walking = TlsGetValue(walkingSlot_) != nullptr;
        if (!walking) TlsSetValue(walkingSlot_, this);
        SetLastError(lastError);
        return !walking;
    }
    void endWalk() {
        const DWORD lastError = GetLastError();
        TlsSetValue(walkingSlot_, nullptr);
        SetLastError(lastError);
    }

  private:
    ModuleRange module_;
    DWORD slot_;
    DWORD walkingSlot_;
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

// The codes that the processor's faults raise. Code that is not this module's may also raise
// exceptions of its own with RaiseException, for its own handlers (a debug message, a thread
// name): those are never the plug-in's to catch.
bool IsHardwareFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case kFloatMultipleFaults:
        case kFloatMultipleTraps:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
            return true;
        default:
            return false;
    }
}

// A field of the calling thread's information block. Read with an instruction of its own: the
// system's accessor for the stack's bounds needs Windows 8, and the plug-in loads on older 64-bit
// Windows too.
template <std::size_t offset>
DWORD64 ThreadInformationField() {
    DWORD64 value;
    __asm__("movq %%gs:%c1, %0" : "=r"(value) : "i"(offset));
    return value;
}

// Whether a stack address lies in the calling thread's committed stack, together with the return
// address read there.
bool OnThisThreadsStack(DWORD64 address) {
    const DWORD64 low = ThreadInformationField<offsetof(NT_TIB, StackLimit)>();
    const DWORD64 high = ThreadInformationField<offsetof(NT_TIB, StackBase)>();
    return address >= low && address <= high - sizeof(DWORD64);
}

// Walks up from the faulting frame, as the system's search would, calling visit(pc, handler) for
// each frame: pc is the faulting instruction for the first frame and the call for the others (a
// return address follows its call), handler the frame's exception handler or null. Returns true
// as soon as visit does. The walk ends at the first frame that does not lie further up this
// thread's stack than the one before: a corrupt stack would otherwise be read anywhere, or in
// circles.
template <typename Visit>
bool WalkUp(const CONTEXT& faulting, Visit visit) {
    CONTEXT context = faulting;
    for (unsigned frame = 0; frame < kDeepestFrame; ++frame) {
        const DWORD64 pc = context.Rip;
        const DWORD64 stack = context.Rsp;
        if (pc == 0 || !OnThisThreadsStack(stack)) return false;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(pc, &imageBase, nullptr);
        PEXCEPTION_ROUTINE handler = nullptr;
        if (function == nullptr) {
            // A leaf function, or code without unwind data: the return address is on top.
            context.Rip = *reinterpret_cast<const DWORD64*>(stack);
            context.Rsp = stack + sizeof(DWORD64);
        } else {
            PVOID handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            handler = RtlVirtualUnwind(UNW_FLAG_EHANDLER, imageBase, pc, function, &context,
                                       &handlerData, &establisherFrame, nullptr);
        }
        if (visit(frame == 0 ? pc : pc - 1, handler)) return true;
        if (context.Rsp <= stack) return false;
    }
    return false;
}

bool IsTheModules(const EXCEPTION_POINTERS& exception, TranslationRegistry& registry) {
    const ModuleRange& module = registry.module();
    const EXCEPTION_RECORD& record = *exception.ExceptionRecord;
    if (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) return false;
    switch (record.ExceptionCode) {
        case kGccThrow:
        case kGccUnwind:
        case kGccForcedUnwind:
        // Translating needs stack: after an overflow there is none left to throw on.
        case STATUS_STACK_OVERFLOW:
            return false;
        default:
            break;
    }
    if (module.contains(record.ExceptionAddress)) return true;
    // Otherwise the fault is the module's when it struck inside a call from the module's code.
    if (!IsHardwareFault(record.ExceptionCode) || !registry.beginWalk()) return false;
    const bool inside = WalkUp(*exception.ContextRecord,
                               [&](DWORD64 pc, PEXCEPTION_ROUTINE) { return module.contains(pc); });
    registry.endWalk();
    return inside;
}

LONG CALLBACK DispatchFault(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    TranslationRegistry* registry = installedRegistry;
    if (registry == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    // A fault that found no handler comes back once more, raised again: it goes on this time.
    if (ThreadTranslation* thread = registry->current(); thread != nullptr && thread->passing) {
        thread->passing = false;
        if (record.ExceptionAddress == thread->record.ExceptionAddress &&
            record.ExceptionCode == thread->record.ExceptionCode)
            return EXCEPTION_CONTINUE_SEARCH;
    }
    if (!IsTheModules(*exception, *registry)) return EXCEPTION_CONTINUE_SEARCH;
    ThreadTranslation* thread = registry->currentOrNew();
    // Without a block the fault cannot be carried to the trampoline: it stays as it is.
    if (thread == nullptr) return EXCEPTION_CONTINUE_SEARCH;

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

// Throws the fault as an UntranslatedStructuredException when some handler up the stack will catch
// it, and returns when none will: the throw's search phase finds that out before anything is
// unwound. A plain throw would end in std::terminate instead, where the fault itself should have
// gone on to the host.
void ThrowIfCaught(const EXCEPTION_RECORD& record) {
    void* object = __cxxabiv1::__cxa_allocate_exception(sizeof(UntranslatedStructuredException));
    new (object) UntranslatedStructuredException{record.ExceptionCode, record.ExceptionAddress};
    __cxxabiv1::__cxa_init_primary_exception(
        object, const_cast<std::type_info*>(&typeid(UntranslatedStructuredException)), nullptr);
    // The unwinder's header is the last member of the runtime's header, right before the object.
    auto* header = static_cast<_Unwind_Exception*>(object) - 1;
    _Unwind_RaiseException(header);
    __cxxabiv1::__cxa_free_exception(object);
}

}  // namespace

// Entered from the trampoline, on the faulting thread, with the fault's copy in the thread's block.
extern "C" [[noreturn]] void PvwRunTranslator() {
    ThreadTranslation* thread = Registry().current();
    if (thread->translator != nullptr)
        thread->translator(thread->record.ExceptionCode, &thread->pointers);
    // No translator, or one that returned without throwing: the fault is not turned into an object
    // of the standard family, and only a catch (...) receives it. Only a frame of the module's own
    // that has an exception handler can hold one; without such a frame the throw is not even tried,
    // for its search would run on into the host's frames and, on a thread the host made, hand the
    // runtime's throw instead of the fault to the host's top-level filter. (Frames with cleanups
    // but no catch still let that happen; the plug-in's exports all catch.)
    const ModuleRange& module = Registry().module();
    if (WalkUp(thread->context, [&](DWORD64 pc, PEXCEPTION_ROUTINE handler) {
            return module.contains(pc) && module.contains(reinterpret_cast<const void*>(handler));
        }))
        ThrowIfCaught(thread->record);
    // Nothing catches it: raise the fault again, exactly where it happened, and let the system's
    // search have it this time.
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
