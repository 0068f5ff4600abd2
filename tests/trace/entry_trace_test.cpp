// The call record of loading the plug-in: its entry point's process-attach work, recorded from
// before the library is loaded. A process of its own, since a loaded plug-in is never unloaded by
// the shared test support.
#include <gtest/gtest.h>
#include <pvw_trace.h>
#include <windows.h>

#include <string>

#include "tests/trace/golden_trace.h"
#include "tools/host/text_encoding.h"

namespace {

TEST(EntryTrace, LoadingRunsTheProcessAttachWork) {
    std::size_t errorOffset = 0;
    const pvw::host::WideString path = pvw::host::Utf8ToUtf16(PVW_PLUGIN_PATH, errorOffset).value();
    PvwTraceBegin(PVW_TRACE_MODULE_CALLS);
    const HMODULE library = LoadLibraryW(path.c_str());
    const std::string trace = golden_trace::EndTrace();
    ASSERT_NE(library, nullptr) << "error " << GetLastError();
    golden_trace::ExpectMatchesGolden(trace, std::string(PVW_GOLDEN_FOLDER) + "/entry.trace");
}

}  // namespace
