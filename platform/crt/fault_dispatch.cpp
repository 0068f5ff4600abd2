// Hardware faults as structured exceptions. On Windows a fault inside the plug-in raises a
// structured exception that the thread's translator turns into a C++ exception; here the fault is a
// signal, and the handler plays the part of the Windows exception dispatcher for faults raised
// inside a call into a plug-in: a frame of a plug-in module lies on the faulting thread's stack,
// whether the faulting instruction is the plug-in's own or that of a library it called. Every other
// fault is the host's, and goes to whatever handled it before us.
//
// Translating means throwing from the signal handler: the C++ exception unwinds through the
// kernel's signal frame into the faulting frame. That is well defined with g++ and glibc on x86-64
// when the faulting code is built with -fnon-call-exceptions, so that a trapping instruction is a
// place an exception may come from.
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "crt/fault_state.h"

// From the unwinder that the C++ runtime uses (libgcc_s), which exports it: whether an address has
// unwind information.
struct dwarf_eh_bases {
    void* tbase;
    void* dbase;
    void* func;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);

namespace pvw::crt {
namespace {

// Thrown for a fault on a thread without a translator. It is not a std::exception, so only catch
// (...) receives it, as only catch (...) receives an untranslated structured exception on Windows.
struct UntranslatedStructuredException {
    DWORD code;
    void* address;
};

constexpr DWORD kContextFloatingPoint = CONTEXT_AMD64 | 0x8L;
constexpr DWORD kArrayBoundsExceeded = 0xC000008Cu;

// Access-violation detail, as Windows reports it in ExceptionInformation[0].
constexpr ULONG_PTR kAccessRead = 0;
constexpr ULONG_PTR kAccessWrite = 1;
constexpr ULONG_PTR kAccessExecute = 8;

// x86 page-fault error code bits, and the page-fault trap number.
constexpr greg_t kPageFaultWrite = 0x2;
constexpr greg_t kPageFaultInstructionFetch = 0x10;
constexpr greg_t kPageFaultTrap = 14;

struct SavedHandler {
    int signal;
    struct sigaction previous;
    bool installed;
};
SavedHandler savedHandlers[] = {
    {SIGSEGV, {}, false}, {SIGBUS, {}, false}, {SIGFPE, {}, false}, {SIGILL, {}, false}};

SavedHandler* SavedHandlerFor(int signal) {
    for (SavedHandler& saved : savedHandlers) {
        if (saved.signal == signal) return &saved;
    }
    return nullptr;
}

bool HasUnwindInformation(void* pc) {
    dwarf_eh_bases bases{};
    return _Unwind_Find_FDE(pc, &bases) != nullptr;
}

// ---- Chaining: the host's own faults ------------------------------------------------------------

void DeliverDefault(int signal, bool synchronous) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A synchronous fault occurs again when the handler returns and now meets the default action,
    // so the process dies of it at the faulting instruction. A signal sent by someone is sent
    // again.
    if (!synchronous) raise(signal);
}

// Runs the handler found before ours as the kernel would have run it: with its own mask and flags.
void ChainToPrevious(int signal, siginfo_t* info, void* context) {
    const bool synchronous = info != nullptr && info->si_code > 0;
    SavedHandler* saved = SavedHandlerFor(signal);
    if (saved == nullptr || !saved->installed) return DeliverDefault(signal, synchronous);
    const struct sigaction previous = saved->previous;

    const bool withInfo = (previous.sa_flags & SA_SIGINFO) != 0;
    if (withInfo ? previous.sa_sigaction == nullptr : previous.sa_handler == SIG_DFL) {
        return DeliverDefault(signal, synchronous);
    }
    if (!withInfo && previous.sa_handler == SIG_IGN) {
        // A fault cannot be ignored (the kernel kills for an ignored synchronous fault); a signal
        // that someone sent can.
        if (synchronous) DeliverDefault(signal, synchronous);
        return;
    }
    if ((previous.sa_flags & SA_RESETHAND) != 0) {
        saved->previous.sa_handler = SIG_DFL;
        saved->previous.sa_flags &= ~SA_SIGINFO;
    }

    sigset_t interrupted;
    pthread_sigmask(SIG_SETMASK, nullptr, &interrupted);
    sigset_t during = interrupted;
    for (int other = 1; other < NSIG; ++other) {
        if (sigismember(&previous.sa_mask, other) == 1) sigaddset(&during, other);
    }
    if ((previous.sa_flags & SA_NODEFER) != 0) {
        sigdelset(&during, signal);
    } else {
        sigaddset(&during, signal);
    }
    pthread_sigmask(SIG_SETMASK, &during, nullptr);
    if (withInfo) {
        previous.sa_sigaction(signal, info, context);
    } else {
        previous.sa_handler(signal);
    }
    pthread_sigmask(SIG_SETMASK, &interrupted, nullptr);
}

// ---- Translation: faults inside the plug-in -----------------------------------------------------

std::uint64_t Register(const greg_t* registers, unsigned number) {
    static constexpr int kOrder[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                       REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                       REG_R12, REG_R13, REG_R14, REG_R15};
    return static_cast<std::uint64_t>(registers[kOrder[number & 15]]);
}

// x86-64 raises the same divide error for a zero divisor and for a quotient that does not fit
// (INT_MIN / -1). Windows tells them apart by looking at the divisor, and so do we: decode the
// DIV/IDIV at the faulting address and read its operand. Anything not understood counts as a zero
// divisor.
__attribute__((no_sanitize("address", "undefined"))) bool DivisorIsNonZero(const ucontext_t& uc) {
    const greg_t* registers = uc.uc_mcontext.gregs;
    const auto* code = reinterpret_cast<const std::uint8_t*>(registers[REG_RIP]);
    std::size_t at = 0;
    bool operandSize16 = false;
    bool addressSize32 = false;
    for (; at < 4; ++at) {
        const std::uint8_t prefix = code[at];
        if (prefix == 0x66) {
            operandSize16 = true;
        } else if (prefix == 0x67) {
            addressSize32 = true;
        } else if (prefix == 0x64 || prefix == 0x65) {
            return false;  // fs/gs-relative operand: the segment base is not in the context
        } else if (prefix != 0xF0 && prefix != 0xF2 && prefix != 0xF3 && prefix != 0x2E &&
                   prefix != 0x36 && prefix != 0x3E && prefix != 0x26) {
            break;
        }
    }
    std::uint8_t rex = 0;
    if ((code[at] & 0xF0) == 0x40) rex = code[at++];
    const std::uint8_t opcode = code[at++];
    if (opcode != 0xF6 && opcode != 0xF7) return false;
    const std::uint8_t modrm = code[at++];
    const unsigned mod = modrm >> 6, operation = (modrm >> 3) & 7, rm = modrm & 7;
    if (operation != 6 && operation != 7) return false;  // not DIV or IDIV
    const unsigned size = opcode == 0xF6 ? 1 : (rex & 8) ? 8 : operandSize16 ? 2 : 4;

    std::uint64_t divisor = 0;
    if (mod == 3) {
        const unsigned number = rm | ((rex & 1u) << 3);
        if (size == 1 && rex == 0 && number >= 4) {
            divisor = Register(registers, number - 4) >> 8;  // AH, CH, DH, BH
        } else {
            divisor = Register(registers, number);
        }
    } else {
        std::uint64_t address = 0;
        auto displacement32 = [&] {
            std::int32_t value;
            std::memcpy(&value, code + at, sizeof value);
            at += 4;
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
        };
        if (rm == 4) {
            const std::uint8_t sib = code[at++];
            const unsigned index = ((sib >> 3) & 7) | ((rex & 2u) << 2);
            const unsigned base = (sib & 7) | ((rex & 1u) << 3);
            if (index != 4) address += Register(registers, index) << (sib >> 6);
            if ((sib & 7) == 5 && mod == 0) {
                address += displacement32();
            } else {
                address += Register(registers, base);
            }
        } else if (rm == 5 && mod == 0) {
            // RIP-relative; DIV and IDIV take no immediate, so the displacement ends the
            // instruction.
            const std::uint64_t displacement = displacement32();
            address = static_cast<std::uint64_t>(registers[REG_RIP]) + at + displacement;
        } else {
            address = Register(registers, rm | ((rex & 1u) << 3));
        }
        if (mod == 1) {
            address += static_cast<std::uint64_t>(static_cast<std::int8_t>(code[at++]));
        } else if (mod == 2) {
            address += displacement32();
        }
        if (addressSize32) address &= 0xFFFFFFFFu;
        // The processor read this operand before it raised the divide error, so it is readable.
        std::memcpy(&divisor, reinterpret_cast<const void*>(address), size);
    }
    if (size < 8) divisor &= (std::uint64_t{1} << (size * 8)) - 1;
    return divisor != 0;
}

DWORD ExceptionCodeFor(int signal, const siginfo_t& info, const ucontext_t& uc) {
    switch (signal) {
        case SIGFPE:
            switch (info.si_code) {
                case FPE_INTDIV:
                    return DivisorIsNonZero(uc) ? EXCEPTION_INT_OVERFLOW
                                                : EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV:
                    return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND:
                    return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES:
                    return EXCEPTION_FLT_INEXACT_RESULT;
                case FPE_FLTSUB:
                    return kArrayBoundsExceeded;
                default:
                    return EXCEPTION_FLT_INVALID_OPERATION;
            }
        case SIGILL:
            return EXCEPTION_ILLEGAL_INSTRUCTION;
        default:  // SIGSEGV, SIGBUS
            return EXCEPTION_ACCESS_VIOLATION;
    }
}

void FillRecord(EXCEPTION_RECORD& record, int signal, const siginfo_t& info, const ucontext_t& uc) {
    const greg_t* registers = uc.uc_mcontext.gregs;
    record.ExceptionCode = ExceptionCodeFor(signal, info, uc);
    record.ExceptionFlags = 0;
    record.ExceptionRecord = nullptr;
    record.ExceptionAddress = reinterpret_cast<void*>(registers[REG_RIP]);
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return;
    record.NumberParameters = 2;
    if (info.si_code == SI_KERNEL) {
        // A general-protection fault (a non-canonical address): Windows reports no address it
        // could name, as all ones.
        record.ExceptionInformation[0] = kAccessRead;
        record.ExceptionInformation[1] = ~ULONG_PTR{0};
        return;
    }
    const greg_t error = registers[REG_ERR];
    const bool pageFault = registers[REG_TRAPNO] == kPageFaultTrap;
    record.ExceptionInformation[0] = !pageFault                                  ? kAccessRead
                                     : (error & kPageFaultInstructionFetch) != 0 ? kAccessExecute
                                     : (error & kPageFaultWrite) != 0            ? kAccessWrite
                                                                                 : kAccessRead;
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info.si_addr);
}

void FillContext(CONTEXT& context, const ucontext_t& uc) {
    const greg_t* r = uc.uc_mcontext.gregs;
    auto value = [](greg_t reg) { return static_cast<DWORD64>(reg); };
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | kContextFloatingPoint;
    context.Rax = value(r[REG_RAX]), context.Rcx = value(r[REG_RCX]);
    context.Rdx = value(r[REG_RDX]), context.Rbx = value(r[REG_RBX]);
    context.Rsp = value(r[REG_RSP]), context.Rbp = value(r[REG_RBP]);
    context.Rsi = value(r[REG_RSI]), context.Rdi = value(r[REG_RDI]);
    context.R8 = value(r[REG_R8]), context.R9 = value(r[REG_R9]);
    context.R10 = value(r[REG_R10]), context.R11 = value(r[REG_R11]);
    context.R12 = value(r[REG_R12]), context.R13 = value(r[REG_R13]);
    context.R14 = value(r[REG_R14]), context.R15 = value(r[REG_R15]);
    context.Rip = value(r[REG_RIP]);
    context.EFlags = static_cast<DWORD>(r[REG_EFL]);
    // cs, gs, fs and (on current kernels) ss, 16 bits each.
    const auto segments = static_cast<std::uint64_t>(r[REG_CSGSFS]);
    context.SegCs = static_cast<WORD>(segments);
    context.SegGs = static_cast<WORD>(segments >> 16);
    context.SegFs = static_cast<WORD>(segments >> 32);
    context.SegSs = static_cast<WORD>(segments >> 48);
    if (uc.uc_mcontext.fpregs != nullptr) {
        // The FXSAVE image, which is also the layout of Windows' XMM_SAVE_AREA32.
        static_assert(sizeof(*uc.uc_mcontext.fpregs) == sizeof(context.FltSave));
        std::memcpy(context.FltSave, uc.uc_mcontext.fpregs, sizeof(context.FltSave));
        context.MxCsr = uc.uc_mcontext.fpregs->mxcsr;
    }
}

// The kernel starts a signal handler with the default floating-point state, and an exception that
// leaves the handler never returns through sigreturn to restore it. Put back the thread's own
// control settings (rounding, precision, exception masks), without the status flags of the fault.
void RestoreFloatingPointControl(const ucontext_t& uc) {
    if (uc.uc_mcontext.fpregs == nullptr) return;
    const unsigned int mxcsr = uc.uc_mcontext.fpregs->mxcsr & ~0x3Fu;
    const unsigned short x87Control = uc.uc_mcontext.fpregs->cwd;
    asm volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(x87Control), "m"(mxcsr));
}

// A call through a bad function pointer faults on fetching the first instruction, at an address
// without unwind information. The call has pushed its return address, so the fault can be
// presented as raised by the call instruction itself: the frame that made the call is the one that
// unwinds. Returns false when that is not the case.
bool AttributeToCallingInstruction(int signal, ucontext_t& uc) {
    greg_t* r = uc.uc_mcontext.gregs;
    if (signal != SIGSEGV || r[REG_TRAPNO] != kPageFaultTrap ||
        (r[REG_ERR] & kPageFaultInstructionFetch) == 0) {
        return false;
    }
    std::uintptr_t returnAddress;
    std::memcpy(&returnAddress, reinterpret_cast<const void*>(r[REG_RSP]), sizeof returnAddress);
    void* callInstruction = reinterpret_cast<void*>(returnAddress - 1);
    if (returnAddress == 0 || !HasUnwindInformation(callInstruction)) return false;
    r[REG_RIP] = static_cast<greg_t>(returnAddress - 1);
    r[REG_RSP] += static_cast<greg_t>(sizeof returnAddress);
    return true;
}

// Whether the fault is the plug-in's: it can be unwound from (the same frame information lets the
// stack be walked from the faulting instruction), and a frame of a plug-in module lies on the
// stack. Runs guarded: the stack pointer of a host that jumped to nowhere may point nowhere too.
struct Classification {
    int signal;
    void* address;
    ucontext_t* uc;
};

bool IsTheModules(void* argument) {
    const Classification& fault = *static_cast<const Classification*>(argument);
    // An exception thrown where the unwinder finds no frame information would end in
    // std::terminate and take the host down: such a fault stays the host's.
    if (!HasUnwindInformation(fault.address) &&
        !AttributeToCallingInstruction(fault.signal, *fault.uc)) {
        return false;
    }
    return InsideModuleCall();
}

void FaultHandler(int signal, siginfo_t* info, void* context) {
    EscapeFromProbe(info);
    auto* uc = static_cast<ucontext_t*>(context);
    // Only the thread's own faults can be the plug-in's; a signal that someone sent (si_code <= 0)
    // never is.
    if (info == nullptr || info->si_code <= 0 || uc == nullptr) {
        return ChainToPrevious(signal, info, context);
    }

    EXCEPTION_RECORD record{};
    CONTEXT registers{};
    FillRecord(record, signal, *info, *uc);
    FillContext(registers, *uc);

    greg_t* const r = uc->uc_mcontext.gregs;
    const greg_t faultingRip = r[REG_RIP], faultingRsp = r[REG_RSP];
    Classification fault{signal, record.ExceptionAddress, uc};
    if (!RunGuarded(IsTheModules, &fault)) {
        // The host's handler sees, and returns to, the fault as it was raised.
        r[REG_RIP] = faultingRip;
        r[REG_RSP] = faultingRsp;
        return ChainToPrevious(signal, info, context);
    }

    // The exception leaves the handler without sigreturn, so the mask of the interrupted code is
    // put back here; otherwise the signal would stay blocked and the next fault would kill.
    pthread_sigmask(SIG_SETMASK, &uc->uc_sigmask, nullptr);
    RestoreFloatingPointControl(*uc);

    EXCEPTION_POINTERS pointers{&record, &registers};
    // Read once: a module unloading on another thread may clear it.
    if (const _se_translator_function translator = __atomic_load_n(&seTranslator, __ATOMIC_RELAXED);
        translator != nullptr) {
        translator(record.ExceptionCode, &pointers);
    }
    // No translator, or one that returned: the structured exception goes on untranslated.
    throw UntranslatedStructuredException{record.ExceptionCode, record.ExceptionAddress};
}

bool IsOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == FaultHandler;
}

}  // namespace

void InstallFaultHandlers() {
    for (SavedHandler& saved : savedHandlers) {
        struct sigaction current {};
        if (sigaction(saved.signal, nullptr, &current) != 0 || IsOurs(current)) continue;
        // Saved before ours goes in: a fault on another thread may read it at once.
        saved.previous = current;
        saved.installed = true;
        struct sigaction ours {};
        ours.sa_sigaction = FaultHandler;
        // Keep running on an alternate signal stack when the host's handler did: the host prepared
        // one so that its handler survives a stack overflow, and ours runs first now.
        ours.sa_flags = SA_SIGINFO | (current.sa_flags & SA_ONSTACK);
        sigemptyset(&ours.sa_mask);
        if (sigaction(saved.signal, &ours, nullptr) != 0) saved.installed = false;
    }
}

void RestoreFaultHandlers() {
    for (SavedHandler& saved : savedHandlers) {
        if (!saved.installed) continue;
        struct sigaction current {};
        // A handler that someone installed over ours since is theirs to keep.
        if (sigaction(saved.signal, nullptr, &current) == 0 && IsOurs(current)) {
            sigaction(saved.signal, &saved.previous, nullptr);
        }
        saved.installed = false;
    }
}

}  // namespace pvw::crt
