// Costs of the kernel and runtime calls that the plug-in makes on every paint, and of one contained
// hardware fault.
#include <benchmark/benchmark.h>
#include <eh.h>
#include <pvw_module.h>
#include <windows.h>

#include <exception>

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

// A null write inside a plug-in call, translated and caught.
void ContainedFault(benchmark::State& state) {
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
BENCHMARK(ContainedFault);

}  // namespace

BENCHMARK_MAIN();
