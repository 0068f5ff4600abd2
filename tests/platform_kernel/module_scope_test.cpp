// The trace's plug-in scope records the calls made inside a plug-in call: with a frame of an
// attached module on the calling thread's stack, and nowhere else.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pvw_module.h>
#include <pvw_trace.h>
#include <windows.h>

#include <string>

#include "call_module.h"

namespace {

std::string EndTrace() {
    std::string text(PvwTraceEnd(nullptr, 0), '\0');
    PvwTraceEnd(text.data(), static_cast<UINT>(text.size()));
    text.pop_back();  // the NUL
    return text;
}

HMODULE CallModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pvw_test_call_in_module), &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// Makes a region whose first coordinate tells the calls apart, and keeps it for the end.
struct Regions {
    HRGN made[8] = {};
    int count = 0;
    void Make(int tag) { made[count++] = CreateRectRgn(tag, 0, tag + 1, 1); }
    ~Regions() {
        for (int i = 0; i < count; ++i) DeleteObject(made[i]);
    }
};

void MakeThroughModule(Regions& regions, int tag) {
    struct Call {
        Regions& regions;
        int tag;
    } call{regions, tag};
    pvw_test_call_in_module(
        [](void* context) {
            auto& c = *static_cast<Call*>(context);
            c.regions.Make(c.tag);
        },
        &call);
}

TEST(ModuleScope, RecordsTheCallsMadeBelowAFrameOfAnAttachedModule) {
    Regions regions;
    PvwTraceBegin(PVW_TRACE_MODULE_CALLS);
    MakeThroughModule(regions, 1);  // the module is not attached yet
    PvwAttachModule(CallModule());
    regions.Make(2);  // the host's own call
    MakeThroughModule(regions, 3);
    // Attached twice: the first detach leaves it attached.
    PvwAttachModule(CallModule());
    PvwDetachModule(CallModule());
    MakeThroughModule(regions, 4);
    PvwDetachModule(CallModule());
    MakeThroughModule(regions, 5);
    EXPECT_EQ(EndTrace(),
              "CreateRectRgn(3, 0, 4, 1) -> rgn1\n"
              "CreateRectRgn(4, 0, 5, 1) -> rgn2\n");
}

}  // namespace
