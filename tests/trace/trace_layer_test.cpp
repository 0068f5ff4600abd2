// The call record and failure injection of the platform layer itself: what is recorded, on which
// thread and in which scope, how handles are labelled, and how injected failures are counted.
#include <gtest/gtest.h>
#include <pvw_module.h>
#include <pvw_trace.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// Checks the call record and the failure injection by making real GDI and locale calls and
// comparing what comes back. Tests of the record start it with PvwTraceBegin, make their calls,
// then take the text through EndTrace and compare it whole, so the wording, labels and order of
// the lines all count. Tests of injection arm a function by name with PvwInjectFailure, giving how
// many calls to let through and how many to fail. Both settings live outside the test objects,
// which is why the fixture resets them after each test.
std::string EndTrace() {
    // The first call only asks for the size, which counts the terminating NUL; the second fills
    // the buffer, as the record outlives the end of tracing.
    std::string text(PvwTraceEnd(nullptr, 0), '\0');
    PvwTraceEnd(text.data(), static_cast<UINT>(text.size()));
    text.pop_back();  // the NUL
    return text;
}

class LayerTrace : public ::testing::Test {
  protected:
    // Runs even when an ASSERT has cut the test short, so neither an open trace nor leftover
    // failures reach the next test. Ending a trace that a test has already ended is fine.
    void TearDown() override {
        PvwTraceEnd(nullptr, 0);
        PvwClearInjectedFailures();
    }
};

TEST_F(LayerTrace, HandlesAreLabelledByKindAndOrderOfFirstSight) {
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    // COLORREF keeps red in the lowest byte, so this colour is recorded as 0x000000AB and the one
    // above as 0x00030201.
    const HPEN second = CreatePen(PS_SOLID, 2, RGB(0xAB, 0, 0));
    // A new memory DC holds the stock black pen, so that is what the first selection displaces;
    // stock objects are recorded by name, not by number. Putting it back frees pen1 from the DC
    // before it is deleted.
    const HGDIOBJ displaced = SelectObject(dc, pen);
    SelectObject(dc, displaced);
    DeleteObject(pen);
    DeleteObject(pen);  // a deleted handle keeps its label
    DeleteObject(second);
    DeleteDC(dc);
    EXPECT_EQ(EndTrace(),
              "CreateCompatibleDC(null) -> memdc1\n"
              "CreatePen(style=0, width=1, color=0x00030201) -> pen1\n"
              "CreatePen(style=0, width=2, color=0x000000AB) -> pen2\n"
              "SelectObject(memdc1, pen1) -> stock:BLACK_PEN\n"
              "SelectObject(memdc1, stock:BLACK_PEN) -> pen1\n"
              "DeleteObject(pen1) -> 1\n"
              "DeleteObject(pen1) -> 0\n"
              "DeleteObject(pen2) -> 1\n"
              "DeleteDC(memdc1) -> 1\n");
}

// Three brushes are made but only the last falls inside the record, and it is brush1: the two that
// go unrecorded use up no number.
TEST_F(LayerTrace, NothingIsRecordedBeforeBeginAfterEndOrOnAnotherThread) {
    DeleteObject(CreateSolidBrush(RGB(9, 9, 9)));
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    // Joining here makes the other thread's calls finish while the trace is still open, so their
    // absence shows that they were left out by thread and not by timing.
    std::thread([] { DeleteObject(CreateSolidBrush(RGB(7, 7, 7))); }).join();
    const HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
    // The trace ends before the brush is deleted, which keeps the DeleteObject line out of the
    // expected text.
    const std::string text = EndTrace();
    DeleteObject(brush);
    EXPECT_EQ(text, "CreateSolidBrush(color=0x00010101) -> brush1\n");
    // The record stays for a second look, and a buffer too small receives nothing.
    char small[8] = "unset";
    // Even when nothing is copied the result is the full size needed, the text plus its NUL, as
    // for a null buffer.
    EXPECT_EQ(PvwTraceEnd(small, sizeof small), text.size() + 1);
    EXPECT_STREQ(small, "unset");
    EXPECT_EQ(EndTrace(), text);
}

// Only the region made between enter and leave is recorded. The one made before it takes no label,
// so the recorded one is rgn1, and its deletion after the leave adds no line.
TEST_F(LayerTrace, ModuleScopeRecordsOnlyCallsInsideAPluginCall) {
    PvwTraceBegin(PVW_TRACE_MODULE_CALLS);
    DeleteObject(CreateRectRgn(0, 0, 1, 1));
    PvwEnterModuleCall();
    const HRGN region = CreateRectRgn(1, 2, 3, 4);
    PvwLeaveModuleCall();
    DeleteObject(region);
    EXPECT_EQ(EndTrace(), "CreateRectRgn(1, 2, 3, 4) -> rgn1\n");
}

TEST_F(LayerTrace, InjectionSkipsThenFailsCountCallsThenStops) {
    EXPECT_FALSE(PvwInjectFailure("NoSuchFunction", 0, 1));
    // Skip 1, fail 2: of the four calls below, the first succeeds, the second and third return
    // null, and the fourth succeeds again. Null results take no label, so the fourth brush is
    // brush2.
    ASSERT_TRUE(PvwInjectFailure("CreateSolidBrush", 1, 2));
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    HBRUSH brushes[4];
    for (HBRUSH& brush : brushes) brush = CreateSolidBrush(RGB(5, 5, 5));
    const std::string text = EndTrace();
    // Two of these handles are null, for which DeleteObject merely reports failure. The trace has
    // already ended, so none of these calls shows in the text.
    for (HBRUSH brush : brushes) DeleteObject(brush);
    EXPECT_NE(brushes[0], nullptr);
    EXPECT_EQ(brushes[1], nullptr);
    EXPECT_EQ(brushes[2], nullptr);
    EXPECT_NE(brushes[3], nullptr);
    EXPECT_EQ(text,
              "CreateSolidBrush(color=0x00050505) -> brush1\n"
              "CreateSolidBrush(color=0x00050505) -> null [injected]\n"
              "CreateSolidBrush(color=0x00050505) -> null [injected]\n"
              "CreateSolidBrush(color=0x00050505) -> brush2\n");
}

TEST_F(LayerTrace, InjectedFailuresApplyOnEveryThreadAndCanBeTakenBack) {
    // Five failures are armed and the thread uses up one. Arming again with a count of 0 cancels
    // the four that remain, so the next call on this thread succeeds.
    ASSERT_TRUE(PvwInjectFailure("CreateRectRgn", 0, 5));
    HRGN other = nullptr;
    std::thread([&other] { other = CreateRectRgn(0, 0, 1, 1); }).join();
    EXPECT_EQ(other, nullptr);
    ASSERT_TRUE(PvwInjectFailure("CreateRectRgn", 0, 0));
    const HRGN region = CreateRectRgn(0, 0, 1, 1);
    EXPECT_NE(region, nullptr);
    DeleteObject(region);
}

// A failed placement leaves the request as Windows leaves it: nGlyphs as the caller set it and no
// slot written.
TEST_F(LayerTrace, FailedPlacementLeavesTheRequestUntouched) {
    // Made before the trace begins, yet recorded as memdc1: a handle first seen as an argument
    // gets its label then.
    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(PvwInjectFailure("GetCharacterPlacementW", 0, 1));
    // The marker value shows whether a slot was written: it must survive the injected failure and
    // be replaced by the real call.
    WORD glyphs[3] = {0xBEEF, 0xBEEF, 0xBEEF};
    GCP_RESULTSW request{};
    request.lStructSize = sizeof request;
    request.lpGlyphs = reinterpret_cast<LPWSTR>(glyphs);
    request.nGlyphs = 3;
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    EXPECT_EQ(GetCharacterPlacementW(dc, u"123", 3, 0, &request, GCP_GLYPHSHAPE), 0u);
    EXPECT_EQ(request.nGlyphs, 3u);
    EXPECT_EQ(glyphs[0], 0xBEEF);
    EXPECT_EQ(glyphs[2], 0xBEEF);
    const DWORD placed = GetCharacterPlacementW(dc, u"123", 3, 0, &request, GCP_GLYPHSHAPE);
    EXPECT_NE(placed, 0u);
    EXPECT_NE(glyphs[0], 0xBEEF);
    // The real result depends on the font, so the expected line is built from the value returned.
    // Its ten characters and the NUL fit in 16.
    char extent[16];
    std::snprintf(extent, sizeof extent, "0x%08X", placed);
    EXPECT_EQ(EndTrace(),
              "GetCharacterPlacementW(memdc1, \"123\", count=3, maxextent=0, flags=0x10, "
              "nglyphs=3->3) -> 0x00000000 [injected]\n"
              "GetCharacterPlacementW(memdc1, \"123\", count=3, maxextent=0, flags=0x10, "
              "nglyphs=3->3) -> " +
                  std::string(extent) + "\n");
    DeleteDC(dc);
}

TEST_F(LayerTrace, FailedLocaleQueryReportsAnInsufficientBuffer) {
    // Skip 1, fail 1: the size query goes through to the system and only the fetch that follows
    // fails.
    ASSERT_TRUE(PvwInjectFailure("GetLocaleInfoW", 1, 1));
    WCHAR buffer[4] = {u'x', 0, 0, 0};
    const int needed = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0);
    ASSERT_GT(needed, 0);
    // Cleared so that the error code checked below can only come from the failing call.
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, needed), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer[0], u'x');
}

}  // namespace
