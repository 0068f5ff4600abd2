#include "preview/numbering.h"

#include "include/pvwpreview.h"
#include "preview/gdi_guards.h"
#include "preview/preview_image.h"
#include "preview/text/glyph_text.h"
#include "preview/text/wide.h"

const WordTable SizeTable = {
    {PVW_SIZE_SMALL, 50},
    {PVW_SIZE_MIDDLE, 70},
    {PVW_SIZE_LARGE, 90},
};

std::int32_t ComputeGap(const RECT& page, LONG paperHeight, int dpi) noexcept {
    // d is ten times the paper height in pixels at dpi, so g is minus five points of the sheet
    // scaled by the page rectangle's height over the paper's: the font height's scaling.
    const std::int64_t divisor = static_cast<std::int64_t>(paperHeight / 100) * dpi;
    if (divisor == 0) return 0;
    const std::int64_t pageHeight = static_cast<std::int64_t>(page.bottom) - page.top;
    const double gap = static_cast<double>(pageHeight) / static_cast<double>(divisor) *
                       (static_cast<double>(dpi) * -0.6944444444444444);
    return saturating::Truncate(gap);
}

std::size_t DrawnTextLength(const WideString& text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text.size();
    if (limit == 0) return 0;
    const auto last = static_cast<unsigned short>(text[limit - 1]);
    const auto next = static_cast<unsigned short>(text[limit]);
    const bool partsAPair = last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF;
    return partsAPair ? limit - 1 : limit;
}

namespace {

SIZE MeasureOnCanvas(HDC canvas, const WideString& text) {
    if (canvas == nullptr) return SIZE{0, 0};
    return MeasureGlyphText(canvas, text);
}

// The gap at the canvas's resolution, as both step operations compute it.
std::int32_t GapOnCanvas(HDC canvas, const RECT& page, const SIZE& paper) {
    return ComputeGap(page, paper.cy, GetDeviceCaps(canvas, LOGPIXELSY));
}

}  // namespace

void PreviewImage::DrawContent(HDC canvas, const RECT& page, const SIZE& paper) {
    if (canvas == nullptr || page.top == 0 || page.bottom == 0 || page.left == 0 ||
        page.right == 0 || paper.cx == 0 || paper.cy == 0) {
        return;
    }
    try {
        // Declared so that on leaving the scope the font is selected back first, then the clip
        // region removed, then the font deleted and finally the region.
        OwnedGdiObject<HRGN> region;
        OwnedGdiObject<HFONT> font;

        const auto size = SizeTable.find(GetParameter(PVW_KEY_SECRETNUMBERING_SIZE));
        const std::int32_t sizeValue = size != SizeTable.end() ? size->second : kDefaultNumberSize;

        LOGFONTW record;
        const LOGFONTW& made = MakeFont(record, page, paper, sizeValue);
        font.Reset(CreateFontIndirectW(&made));
        // The page outline sits on the rectangle's edge pixels: the region is exactly its inside,
        // so no copy covers the outline or the shadow.
        region.Reset(CreateRectRgn(saturating::Add(page.left, 1), saturating::Add(page.top, 1),
                                   saturating::Add(page.right, -1),
                                   saturating::Add(page.bottom, -1)));
        if (!font || !region) return;

        ScopedClipRegion clip(canvasDC);
        ScopedSelection fontSelection(canvasDC, font.Get());
        SetBkMode(canvasDC, TRANSPARENT);
        clip.Select(region.Get());
        SetTextColor(canvasDC, GetNumberColor());

        WideString text = GetParameter(PVW_KEY_SECRETNUMBERING_NUMBER);
        text.resize(DrawnTextLength(text));  // shortens in place: no allocation
        if (!text.empty()) DrawNumbers(canvasDC, text, page, paper);
        // The background mode and the text colour stay as set until the next paint sets them.
    } catch (...) {
        // The numbering ends for this paint; background, shadow and page stay on the canvas.
    }
}

void PreviewImage::DrawNumbers(HDC dc, const WideString& text, const RECT& page,
                               const SIZE& paper) {
    POINT originOut = {0, 0};
    SIZE columnOut = {0, 0};
    SIZE rowOut = {0, 0};
    POINT origin = GetGridOrigin(originOut, page, paper, text);
    const SIZE columnStep = GetColumnStep(columnOut, page, paper, text);
    const SIZE rowStep = GetRowStep(rowOut, page, paper, text);
    const SIZE extent = MeasureOnCanvas(canvasDC, text);

    DrawNumberGrid(dc, text, extent, page, paper, origin, rowStep, columnStep);
    // The second grid: half a column step right and half a row step down, so its rows fall
    // between the first grid's, shifted sideways.
    origin.x = saturating::Add(origin.x, columnStep.cx / 2);
    origin.y = saturating::Add(origin.y, rowStep.cy / 2);
    DrawNumberGrid(dc, text, extent, page, paper, origin, rowStep, columnStep);
}

POINT& PreviewImage::GetGridOrigin(POINT& origin, const RECT& page, const SIZE& /*paper*/,
                                   const WideString& text) {
    origin.x = 0;
    origin.y = 0;
    const LONG height = MeasureOnCanvas(canvasDC, text).cy;
    origin.x = page.left;
    origin.y = saturating::Clamp(static_cast<std::int64_t>(page.top) - height / 2);
    return origin;
}

SIZE& PreviewImage::GetColumnStep(SIZE& step, const RECT& page, const SIZE& paper,
                                  const WideString& text) {
    step.cx = 0;
    step.cy = 0;
    const LONG width = MeasureOnCanvas(canvasDC, text).cx;
    step.cx =
        saturating::Clamp(static_cast<std::int64_t>(width) - GapOnCanvas(canvasDC, page, paper));
    return step;
}

SIZE& PreviewImage::GetRowStep(SIZE& step, const RECT& page, const SIZE& paper,
                               const WideString& text) {
    step.cx = 0;
    step.cy = 0;
    const LONG height = MeasureOnCanvas(canvasDC, text).cy;
    step.cy = saturating::Clamp(
        (static_cast<std::int64_t>(height) - GapOnCanvas(canvasDC, page, paper)) * 2);
    return step;
}

std::int64_t DrawableArea::MarginFor(const SIZE& extent) noexcept {
    // Glyphs may ink a little outside their cell (overhangs, accents): a generous margin.
    const std::int64_t height = extent.cy > 0 ? extent.cy : 0;
    return 2 * height + 16;
}

DrawableArea::DrawableArea(HDC dc, const SIZE& extent, std::int64_t margin) {
    RECT box = {0, 0, 0, 0};
    const int type = GetClipBox(dc, &box);
    if (type == ERROR) return;  // nothing known: every copy may show
    known_ = true;
    empty_ = type == NULLREGION;
    width_ = extent.cx > 0 ? extent.cx : 0;
    height_ = extent.cy > 0 ? extent.cy : 0;
    left_ = box.left - margin;
    top_ = box.top - margin;
    right_ = box.right + margin;
    bottom_ = box.bottom + margin;
}

bool DrawableArea::MayShow(std::int32_t x, std::int32_t y) const noexcept {
    if (!known_) return true;
    if (empty_) return false;
    return x < right_ && x + width_ > left_ && y < bottom_ && y + height_ > top_;
}

void PreviewImage::DrawNumberGrid(HDC dc, const WideString& text, const SIZE& extent,
                                  const RECT& page, const SIZE& /*paper*/, const POINT& origin,
                                  const SIZE& rowStep, const SIZE& columnStep) {
    // Without a device context the sweep would visit every cell and draw none of them.
    if (dc == nullptr) return;
    const DrawableArea drawable(dc, extent, DrawableArea::MarginFor(extent));
    GridBudget budget(text.size());
    ForEachGridCell(extent, page, origin, rowStep, columnStep, [&](std::int32_t x, std::int32_t y) {
        if (drawable.MayShow(x, y) && budget.Take()) DrawGlyphText(dc, x, y, text);
    });
}
