// The object factory of the test build of the DLL: its preview raises a hardware fault in a drawing
// step, chosen by the setting "test_fault":
//   "store"   (or absent) writes through a null pointer at the start of the content step,
//   "divide"  divides an integer by zero there,
//   "illegal" executes an undefined instruction there,
//   "runtime" has msvcrt's wcslen read unreadable memory there: the fault is the runtime's
//             instruction, inside a call from the plug-in,
//   "paper"   writes through a null pointer while the paper size is read, before the page is drawn.
#include <windows.h>

#include "preview/preview_factory.h"

namespace {

// Read through volatile, so that the compiler sees neither the null pointer nor the zero and keeps
// the faulting instructions.
volatile int* volatile faultTarget = nullptr;
volatile int zeroDivisor = 0;
volatile int quotientSink = 0;
volatile size_t lengthSink = 0;

// msvcrt's own wcslen, called through a pointer so that the compiler cannot replace it, on a page
// that is reserved but never committed.
void MeasureUnreadableInRuntime() {
    using LengthFunction = size_t(__cdecl*)(const wchar_t*);
    const auto length = reinterpret_cast<LengthFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "wcslen")));
    static void* const unreadable = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    lengthSink = length(static_cast<const wchar_t*>(unreadable));
}

class FaultingPreviewImage : public PreviewImage {
  public:
    // Draws the numbers only when the fault did not happen: the picture tells.
    void DrawContent(HDC canvas, const RECT& page, const SIZE& paper) override {
        const WideString fault = GetParameter(L"test_fault");
        if (fault == L"divide")
            quotientSink = 100 / zeroDivisor;
        else if (fault == L"illegal")
            __builtin_trap();
        else if (fault == L"runtime")
            MeasureUnreadableInRuntime();
        else if (fault != L"paper")
            *faultTarget = 1;
        PreviewImage::DrawContent(canvas, page, paper);
    }

    void GetPaperSize(SIZE& paper) override {
        if (GetParameter(L"test_fault") == L"paper") *faultTarget = 1;
        PreviewImage::GetPaperSize(paper);
    }
};

}  // namespace

PreviewImage* NewPreviewImage() { return new FaultingPreviewImage(); }
