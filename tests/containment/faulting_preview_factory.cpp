// The factory of the fault-injection build of the plug-in: it hands out a preview object that
// raises a real hardware fault in one chosen drawing step, so that the tests can watch the
// containment of the shipped code from outside, through the loaded library.
//
// PVW_TEST_FAULT=<step>[:divide] picks the step; the fault is a write through a null pointer, or
// with ":divide" an integer division by zero. The variable is read at every call, so a test can
// change it between paints. Steps:
//   set-parameters     before the settings are taken over
//   paint              after a complete paint, before returning to the export
//   paint-size         when Paint asks for the size of the host's bitmap
//   draw               at the start of Draw
//   canvas-size        when Draw asks for the size of the canvas
//   paper-size         in GetPaperSize, after the shipped code has set the size
//   page-rect          in CalcPageRect, after the shipped code has computed the page
//   draw-content       at the start of DrawContent
//   make-font          in MakeFont, after the shipped code has filled the record
//   number-color       in GetNumberColor (the font and the clip region are selected by then)
//   number-text        when DrawContent looks up the number text
//   grid-origin, column-step, row-step
//                      in the grid geometry, after the shipped code has computed it
//   number-grid        in the first DrawNumberGrid
//   second-number-grid in the second DrawNumberGrid, after the first grid has been drawn
#include <cstdlib>
#include <cstring>

#include "preview/preview_factory.h"

namespace {

// Built without sanitizer checks: the null write and the zero division are the point, and must
// reach the processor as the faults they are.
__attribute__((noinline, no_sanitize("address", "undefined"))) void RaiseFault(bool divide) {
    if (divide) {
        volatile int dividend = 1;
        volatile int divisor = 0;
        volatile int quotient = dividend / divisor;
        (void)quotient;
    } else {
        volatile int* volatile target = nullptr;
        *target = 1;
    }
}

// Faults when the variable names step.
void FaultAt(const char* step) {
    const char* chosen = std::getenv("PVW_TEST_FAULT");
    if (chosen == nullptr) return;
    const std::size_t length = std::strlen(step);
    if (std::strncmp(chosen, step, length) != 0) return;
    if (chosen[length] == '\0') RaiseFault(false);
    if (std::strcmp(chosen + length, ":divide") == 0) RaiseFault(true);
}

class FaultingPreviewImage : public PreviewImage {
  public:
    void Paint(HDC target) override {
        PreviewImage::Paint(target);
        FaultAt("paint");
    }
    void SetParameters(ParameterMap settings) override {
        FaultAt("set-parameters");
        PreviewImage::SetParameters(std::move(settings));
    }
    void Draw(HDC canvas) override {
        gridsDrawn = 0;
        FaultAt("draw");
        PreviewImage::Draw(canvas);
    }
    void DrawContent(HDC canvas, const RECT& page, const SIZE& paper) override {
        FaultAt("draw-content");
        PreviewImage::DrawContent(canvas, page, paper);
    }
    void GetImageSize(HDC dc, SIZE& size) override {
        FaultAt(dc == canvasDC ? "canvas-size" : "paint-size");
        PreviewImage::GetImageSize(dc, size);
    }
    void GetPaperSize(SIZE& paper) override {
        PreviewImage::GetPaperSize(paper);
        FaultAt("paper-size");
    }
    void CalcPageRect(const SIZE& image, const SIZE& paper, RECT& page) override {
        PreviewImage::CalcPageRect(image, paper, page);
        FaultAt("page-rect");
    }
    LOGFONTW& MakeFont(LOGFONTW& font, const RECT& page, const SIZE& paper,
                       std::int32_t size) override {
        LOGFONTW& made = PreviewImage::MakeFont(font, page, paper, size);
        FaultAt("make-font");
        return made;
    }
    COLORREF GetNumberColor() override {
        const COLORREF color = PreviewImage::GetNumberColor();
        FaultAt("number-color");
        return color;
    }
    void DrawNumberGrid(HDC dc, const WideString& text, const SIZE& extent, const RECT& page,
                        const SIZE& paper, const POINT& origin, const SIZE& rowStep,
                        const SIZE& columnStep) override {
        FaultAt(++gridsDrawn == 1 ? "number-grid" : "second-number-grid");
        PreviewImage::DrawNumberGrid(dc, text, extent, page, paper, origin, rowStep, columnStep);
    }
    POINT& GetGridOrigin(POINT& origin, const RECT& page, const SIZE& paper,
                         const WideString& text) override {
        POINT& result = PreviewImage::GetGridOrigin(origin, page, paper, text);
        FaultAt("grid-origin");
        return result;
    }
    SIZE& GetColumnStep(SIZE& step, const RECT& page, const SIZE& paper,
                        const WideString& text) override {
        SIZE& result = PreviewImage::GetColumnStep(step, page, paper, text);
        FaultAt("column-step");
        return result;
    }
    SIZE& GetRowStep(SIZE& step, const RECT& page, const SIZE& paper,
                     const WideString& text) override {
        SIZE& result = PreviewImage::GetRowStep(step, page, paper, text);
        FaultAt("row-step");
        return result;
    }
    WideString GetParameter(const WideString& key) override {
        WideString value = PreviewImage::GetParameter(key);
        if (key == PVW_WIDE("secretnumbering_number")) FaultAt("number-text");
        return value;
    }

  private:
    int gridsDrawn = 0;
};

}  // namespace

PreviewImage* NewPreviewImage() { return new FaultingPreviewImage(); }
