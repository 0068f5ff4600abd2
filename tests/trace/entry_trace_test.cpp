// The call record of loading the plug-in: its entry point's process-attach work, recorded from
// before the library is loaded. A process of its own, since a loaded plug-in is never unloaded by
// the shared test support.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pvw_trace.h>

#include <string>

#include "tests/trace/golden_trace.h"

namespace {

TEST(EntryTrace, LoadingRunsTheProcessAttachWork) {
    PvwTraceBegin(PVW_TRACE_MODULE_CALLS);
    void* library = dlopen(PVW_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    const std::string trace = golden_trace::EndTrace();
    ASSERT_NE(library, nullptr) << dlerror();
    golden_trace::ExpectMatchesGolden(trace, std::string(PVW_GOLDEN_FOLDER) + "/entry.trace");
}

}  // namespace
