// The structured-exception translator is a per-thread setting of the runtime, as in the Microsoft
// CRT: a thread that never sets one has none, whatever other threads installed.
#include <eh.h>

#include "crt/fault_state.h"

namespace pvw::crt {
constinit thread_local _se_translator_function seTranslator
    __attribute__((tls_model("initial-exec"))) = nullptr;
}

PVW_EXTERN_C _se_translator_function __cdecl _set_se_translator(
    _se_translator_function translator) {
    const _se_translator_function previous = pvw::crt::seTranslator;
    pvw::crt::seTranslator = translator;
    return previous;
}
