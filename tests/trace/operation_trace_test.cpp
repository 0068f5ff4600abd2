// Call records of single drawing operations of the plug-in's code, linked in directly (no module
// entry, so the record takes every call of the test's thread): the create, select, restore, delete
// order of a filled rectangle with each of its failure branches, and the glyph text calls.
#include <gtest/gtest.h>
#include <pvw_trace.h>
#include <windows.h>

#include <ostream>
#include <string>

#include "preview/page_frame.h"
#include "preview/text/glyph_text.h"
#include "tests/trace/golden_trace.h"

namespace {

class OperationTrace : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(dc, nullptr); }
    void TearDown() override {
        PvwTraceEnd(nullptr, 0);
        PvwClearInjectedFailures();
        DeleteDC(dc);
    }
    HDC dc = CreateCompatibleDC(nullptr);
};

struct FilledRectCase {
    const char* failing;  // the function made to fail, or null
    const char* expected;
};

// Named in test listings by the failing call, not by the case's bytes.
void PrintTo(const FilledRectCase& c, std::ostream* out) {
    *out << (c.failing != nullptr ? c.failing : "none");
}

class FilledRectTrace : public OperationTrace,
                        public ::testing::WithParamInterface<FilledRectCase> {};

TEST_P(FilledRectTrace, CreatesSelectsDrawsRestoresAndDeletesInOrder) {
    if (GetParam().failing != nullptr) {
        ASSERT_TRUE(PvwInjectFailure(GetParam().failing, 0, 1));
    }
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    DrawFilledRect(dc, RECT{1, 2, 30, 40}, RGB(0x11, 0x22, 0x33), RGB(0x44, 0x55, 0x66));
    EXPECT_EQ(golden_trace::EndTrace(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Branches, FilledRectTrace,
    ::testing::Values(FilledRectCase{nullptr,
                                     "CreatePen(style=0, width=1, color=0x00665544) -> pen1\n"
                                     "CreateSolidBrush(color=0x00332211) -> brush1\n"
                                     "SelectObject(memdc1, pen1) -> stock:BLACK_PEN\n"
                                     "SelectObject(memdc1, brush1) -> stock:WHITE_BRUSH\n"
                                     "Rectangle(memdc1, 1, 2, 30, 40) -> 1\n"
                                     "SelectObject(memdc1, stock:BLACK_PEN) -> pen1\n"
                                     "SelectObject(memdc1, stock:WHITE_BRUSH) -> brush1\n"
                                     "DeleteObject(pen1) -> 1\n"
                                     "DeleteObject(brush1) -> 1\n"},
                      FilledRectCase{
                          "CreatePen",
                          "CreatePen(style=0, width=1, color=0x00665544) -> null [injected]\n"
                          "CreateSolidBrush(color=0x00332211) -> brush1\n"
                          "DeleteObject(brush1) -> 1\n"},
                      FilledRectCase{"CreateSolidBrush",
                                     "CreatePen(style=0, width=1, color=0x00665544) -> pen1\n"
                                     "CreateSolidBrush(color=0x00332211) -> null [injected]\n"
                                     "DeleteObject(pen1) -> 1\n"}),
    [](const ::testing::TestParamInfo<FilledRectCase>& parameter) {
        return std::string(parameter.param.failing != nullptr ? parameter.param.failing : "none");
    });

// A placement that fails leaves no glyph run to draw: nothing reaches ExtTextOutW, and an empty
// text makes no call at all.
TEST_F(OperationTrace, GlyphTextDrawsOnlyWhatThePlacementGave) {
    ASSERT_TRUE(PvwInjectFailure("GetCharacterPlacementW", 1, 1));
    PvwTraceBegin(PVW_TRACE_ALL_CALLS);
    EXPECT_TRUE(DrawGlyphText(dc, 3, 4, WideString(u"12")));
    EXPECT_FALSE(DrawGlyphText(dc, 5, 6, WideString(u"12")));
    EXPECT_FALSE(DrawGlyphText(dc, 7, 8, WideString()));
    const std::string trace = golden_trace::EndTrace();
    const auto lines = golden_trace::Lines(trace);
    ASSERT_EQ(lines.size(), 3u) << trace;
    EXPECT_EQ(lines[0].rfind("GetCharacterPlacementW(memdc1, \"12\", count=2, maxextent=0, "
                             "flags=0x10, nglyphs=2->2) -> 0x",
                             0),
              0u)
        << trace;
    EXPECT_EQ(lines[1],
              "ExtTextOutW(memdc1, x=3, y=4, options=0x10, rect=none, count=2, dx=none) -> 1");
    EXPECT_EQ(lines[2],
              "GetCharacterPlacementW(memdc1, \"12\", count=2, maxextent=0, flags=0x10, "
              "nglyphs=2->2) -> 0x00000000 [injected]");
}

}  // namespace
