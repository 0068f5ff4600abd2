#include "preview/page_frame.h"

#include <cstdint>

#include "preview/gdi_guards.h"
#include "preview/preview_image.h"
#include "preview/saturating.h"

void DrawFilledRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline) {
    // Declared brush first, so that the pen is restored and deleted before the brush.
    OwnedGdiObject<HBRUSH> brush;
    OwnedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, outline));
    brush.Reset(CreateSolidBrush(fill));
    if (!pen || !brush) return;

    ScopedSelection brushSelection(dc);
    ScopedSelection penSelection(dc, pen.Get());
    brushSelection.Select(brush.Get());
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void PreviewImage::Draw(HDC canvas) {
    if (canvas == nullptr) return;
    try {
        SIZE image = {0, 0};
        GetImageSize(canvas, image);
        const RECT background = {0, 0, image.cx, image.cy};
        DrawFilledRect(canvas, background, kBackgroundColor, kBackgroundColor);

        SIZE paper = {0, 0};
        GetPaperSize(paper);

        RECT page = {0, 0, 0, 0};
        CalcPageRect(image, paper, page);

        const RECT shadow = {saturating::Add(page.left, kShadowOffset),
                             saturating::Add(page.top, kShadowOffset),
                             saturating::Add(page.right, kShadowOffset),
                             saturating::Add(page.bottom, kShadowOffset)};
        DrawFilledRect(canvas, shadow, kShadowColor, kShadowColor);
        // Drawn over the shadow, the page leaves a 2-pixel band of it along its right and bottom.
        DrawFilledRect(canvas, page, kPageFillColor, kPageOutlineColor);

        DrawContent(canvas, page, paper);
    } catch (...) {
        // Whatever was drawn stays; Paint still copies the canvas.
    }
}

void PreviewImage::CalcPageRect(const SIZE& image, const SIZE& paper, RECT& page) {
    if (image.cx == 0 || image.cy == 0 || paper.cx == 0 || paper.cy == 0) return;

    // 32-bit sums are formed in 64 bits and every double result is truncated with saturation, so
    // that extreme sizes give defined (clamped) coordinates; wherever the 32-bit sums fit, the
    // results are the same.
    const double ratio = static_cast<double>(paper.cx) / static_cast<double>(paper.cy);
    const double imageWidth = static_cast<double>(image.cx);
    const double imageHeight = static_cast<double>(image.cy);
    if (paper.cy > paper.cx) {
        // Portrait: the page fills the image's height, with 10 pixels above and 20 below.
        const double w = static_cast<double>(static_cast<std::int64_t>(image.cy) - 30) * ratio;
        page.top = 10;
        page.bottom = saturating::Clamp(static_cast<std::int64_t>(image.cy) - 20);
        page.left = saturating::Truncate((imageWidth - w) * 0.5);
        page.right = saturating::Truncate((imageWidth - w) * 0.5 + w);
    } else {
        // Landscape or square: the page fills the image's width.
        const double h = static_cast<double>(static_cast<std::int64_t>(image.cx) - 30) / ratio;
        page.left = 10;
        page.right = saturating::Clamp(static_cast<std::int64_t>(image.cx) - 20);
        page.top = saturating::Truncate((imageHeight - h) * 0.5);
        page.bottom = saturating::Truncate((imageHeight - h) * 0.5 + h);
    }
}
