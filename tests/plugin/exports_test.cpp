// The exports as the host calls them: null arguments, empty settings, the result, release, the
// entry point, and faults contained inside a paint.
#include <gtest/gtest.h>
#include <pvw_module.h>

// clang-format off
#include <typeinfo>
#include <eh.h>
// clang-format on

#include <string>

#include "plugin/exports.h"
#include "plugin/faults/structured_exception.h"
#include "plugin_test_support.h"
#include "preview/page_frame.h"

namespace {

using plugin_test::GdiCounts;
using plugin_test::HostCanvas;
using plugin_test::OpenPreview;
using plugin_test::SettingsList;

// Drives the exported create, paint and release calls and compares the return value, the pixels
// and the settings kept in the object. Canvases start out in this colour, so a pixel that still
// has it shows that the paint drew nothing there. The last part passes in a preview whose
// GetPaperSize faults, a step the paint reaches after filling the background. The translator turns
// that fault into a C++ exception, so it has to be installed before the paint and put back
// afterwards.
constexpr COLORREF kUntouched = RGB(12, 34, 56);

// Each call nulls one argument and keeps the other two valid, so a zero result can only come from
// the null one.
TEST(PaintImage, NullArgumentsReturnZeroAndDrawNothing) {
    HostCanvas host(60, 40, kUntouched);
    SettingsList settings = {{u"secretnumbering_number", u"1"}};
    PreviewImage* object = PVW_CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(PVW_PaintImage(nullptr, settings.Head(), host.dc()), 0);
    EXPECT_EQ(PVW_PaintImage(object, nullptr, host.dc()), 0);
    EXPECT_EQ(PVW_PaintImage(object, settings.Head(), nullptr), 0);
    EXPECT_EQ(host.At(0, 0), kUntouched);
    PVW_ReleaseObject(object);
}

TEST(PaintImage, AListWithoutUsableNodesKeepsTheEarlierSettings) {
    HostCanvas host(60, 40, kUntouched);
    OpenPreview object;
    SettingsList first = {{u"secretnumbering_number", u"42"}};
    EXPECT_EQ(PVW_PaintImage(&object, first.Head(), host.dc()), 1);

    HostCanvas other(60, 40, kUntouched);
    SettingsList unusable;
    // Each node lacks one half, the first its value and the second its key, so the list is not
    // empty yet supplies no setting.
    unusable.Add(u"secretnumbering_number", nullptr);
    unusable.Add(nullptr, u"7");
    EXPECT_EQ(PVW_PaintImage(&object, unusable.Head(), other.dc()), 0);
    EXPECT_EQ(other.At(0, 0), kUntouched);  // nothing painted
    EXPECT_EQ(object.GetParameter(u"secretnumbering_number"), u"42");

    // This list names only the size. If settings were merged, the number would still read 42
    // below.
    SettingsList later = {{u"secretnumbering_size", u"large"}};
    EXPECT_EQ(PVW_PaintImage(&object, later.Head(), other.dc()), 1);
    EXPECT_EQ(object.GetParameter(u"secretnumbering_number"), u"");  // replaced wholesale
    EXPECT_EQ(other.At(0, 0), kBackgroundColor);
}

TEST(PaintImage, AKeyNobodyReadsStillPaintsTheDefaults) {
    HostCanvas host(300, 200, kUntouched);
    PreviewImage* object = PVW_CreateObject();
    SettingsList settings = {{u"printsize", u"on"}};
    EXPECT_EQ(PVW_PaintImage(object, settings.Head(), host.dc()), 1);
    EXPECT_EQ(host.At(0, 0), kBackgroundColor);
    EXPECT_EQ(host.At(89, 10), kPageOutlineColor);  // the default sheet, upright
    PVW_ReleaseObject(object);
}

TEST(ReleaseObject, IgnoresNullAndReturnsEveryGraphicsObject) {
    PVW_ReleaseObject(nullptr);
    // Taken before the canvas exists and compared after the inner scope has destroyed it, so the
    // canvas's own objects cancel out. Painting twice also catches an object that the second paint
    // replaces without freeing.
    const GdiCounts before = GdiCounts::Now();
    {
        HostCanvas host(120, 90);
        PreviewImage* object = PVW_CreateObject();
        SettingsList settings = {{u"secretnumbering_number", u"0012345"}};
        EXPECT_EQ(PVW_PaintImage(object, settings.Head(), host.dc()), 1);
        EXPECT_EQ(PVW_PaintImage(object, settings.Head(), host.dc()), 1);
        PVW_ReleaseObject(object);
    }
    EXPECT_EQ(GdiCounts::Now(), before);
}

TEST(DllMain, InstallsTheTranslatorOnProcessAttachAndAlwaysSucceeds) {
    // Setting a translator returns the one it displaces, so passing null both clears the slot and
    // reads it. The loop uses this to show that the other three reasons install nothing.
    const _se_translator_function previous = _set_se_translator(nullptr);
    for (const DWORD reason :
         {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}, DWORD{DLL_PROCESS_DETACH}}) {
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE);
        EXPECT_EQ(_set_se_translator(nullptr), nullptr) << "reason " << reason;
    }
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(_set_se_translator(previous), &TranslateStructuredException);
}

// Faults raised inside a drawing step, as the fault translator delivers them.
class FaultingPreview : public OpenPreview {
  public:
    enum class Fault { AccessViolation, DivideByZero };
    explicit FaultingPreview(Fault fault) : fault_(fault) {}

    // Records what a handler inside the drawing step sees, then rethrows the same exception so
    // that the paint itself still has to deal with it.
    void GetPaperSize(SIZE& paper) override {
        try {
            Raise(fault_ == Fault::DivideByZero, paper);
        } catch (const std::exception& caught) {  // handlers for the standard type receive it
            what = caught.what();
            // The address belongs to structured_exception, not to the standard base. An exception
            // of another class leaves it null, which the test rejects.
            const auto* translated = dynamic_cast<const structured_exception*>(&caught);
            address = translated != nullptr ? translated->address : nullptr;
            throw;
        }
    }
    std::string what;
    void* address = nullptr;

  private:
    // A real hardware fault; the sanitizers must let the instruction itself trap, and the
    // compiler must not conclude from its body that the call cannot throw (clang has no noipa;
    // noinline is its nearest).
#if defined(__clang__)
#define PVW_OPAQUE_CALL noinline
#else
#define PVW_OPAQUE_CALL noipa
#endif
    __attribute__((PVW_OPAQUE_CALL, no_sanitize("address", "undefined"))) static void Raise(
        bool divide, SIZE& paper) {
        if (divide) {
            // Volatile keeps the compiler from folding the division, and integer division by zero
            // traps where a floating-point one would give infinity.
            volatile int zero = 0;
            paper.cx = 1 / zero;
        } else {
            // The outer volatile hides the null value until run time; the inner one keeps the
            // store from being dropped.
            volatile int* volatile target = nullptr;
            *target = 1;
        }
    }

    Fault fault_;
};

void PrintTo(FaultingPreview::Fault fault, std::ostream* out) {
    *out << (fault == FaultingPreview::Fault::AccessViolation ? "access violation"
                                                              : "divide by zero");
}

class FaultContainment : public ::testing::TestWithParam<FaultingPreview::Fault> {
  protected:
    void SetUp() override {
        PvwAttachModule(nullptr);
        previous_ = _set_se_translator(&TranslateStructuredException);
    }
    // Undoes SetUp in reverse order.
    void TearDown() override {
        _set_se_translator(previous_);
        PvwDetachModule(nullptr);
    }

  private:
    _se_translator_function previous_ = nullptr;
};

TEST_P(FaultContainment, AFaultEndsTheDrawingStepAndThePaintReturnsNormally) {
    HostCanvas host(300, 200, kUntouched);
    FaultingPreview object(GetParam());
    SettingsList settings = {{u"secretnumbering_number", u"1"}};
    PvwEnterModuleCall();
    // The result is kept so that the module call is closed before any expectation runs.
    const int result = PVW_PaintImage(&object, settings.Head(), host.dc());
    PvwLeaveModuleCall();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(object.what, GetParam() == FaultingPreview::Fault::AccessViolation
                               ? "access violation"
                               : "divide by zero");
    EXPECT_NE(object.address, nullptr);
    // The background was drawn before the fault; the page after it never was.
    EXPECT_EQ(host.At(0, 0), kBackgroundColor);
    // On a 300 × 200 canvas this point lies inside the default sheet, whose outline passes through
    // (89, 10), so background here means the page was not drawn.
    EXPECT_EQ(host.At(150, 100), kBackgroundColor);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultContainment,
                         ::testing::Values(FaultingPreview::Fault::AccessViolation,
                                           FaultingPreview::Fault::DivideByZero));

}  // namespace
