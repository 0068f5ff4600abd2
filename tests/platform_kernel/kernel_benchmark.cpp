// Costs of the kernel and runtime calls that the plug-in makes on every paint, and of one contained
// hardware fault.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <eh.h>
#include <pvw_module.h>
#include <windows.h>

#include <exception>

#include "call_module.h"
#include "fault_instructions.h"

namespace {

// What the plug-in's decimal-separator lookup does at each number it reads.
void DecimalSeparatorLookup(benchmark::State& state) {
    for (auto _ : state) {
        const LCID locale = GetUserDefaultLCID();
        const int needed = GetLocaleInfoW(locale, LOCALE_SDECIMAL, nullptr, 0);
        WCHAR buffer[8] = {};
        benchmark::DoNotOptimize(GetLocaleInfoW(locale, LOCALE_SDECIMAL, buffer, needed));
        benchmark::DoNotOptimize(buffer[0]);
    }
}
BENCHMARK(DecimalSeparatorLookup);

void WideTextToDouble(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(_wtof(u"  29700.25mm"));
}
BENCHMARK(WideTextToDouble);

struct Fault : std::exception {};
void __cdecl Translate(unsigned int, EXCEPTION_POINTERS*) { throw Fault(); }

HMODULE CallModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pvw_test_call_in_module), &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// Goes down `depth` more frames of the host before the null write.
__attribute__((noinline)) void StoreBelow(int depth) {
    if (depth > 0) {
        StoreBelow(depth - 1);
        benchmark::ClobberMemory();  // no tail call: each frame stays on the stack
    } else {
        pvw_test_store(nullptr);
    }
}

// A null write in host code that the plug-in module called, range(0) frames below the module's
// frame: translated and caught. The handler walks the stack up to the module's frame.
void ContainedFault(benchmark::State& state) {
    PvwAttachModule(CallModule());
    const _se_translator_function previous = _set_se_translator(Translate);
    int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            pvw_test_call_in_module([](void* frames) { StoreBelow(*static_cast<int*>(frames)); },
                                    &depth);
        } catch (const Fault&) {
        }
    }
    _set_se_translator(previous);
    PvwDetachModule(CallModule());
}
BENCHMARK(ContainedFault)->Arg(0)->Arg(16)->Arg(64);

// The same write in code linked into the host program, its call marked as a plug-in call: no
// stack walk.
void ContainedFaultInMarkedCall(benchmark::State& state) {
    PvwAttachModule(nullptr);
    const _se_translator_function previous = _set_se_translator(Translate);
    for (auto _ : state) {
        PvwEnterModuleCall();
        try {
            pvw_test_store(nullptr);
        } catch (const Fault&) {
        }
        PvwLeaveModuleCall();
    }
    _set_se_translator(previous);
    PvwDetachModule(nullptr);
}
BENCHMARK(ContainedFaultInMarkedCall);

}  // namespace

BENCHMARK_MAIN();
