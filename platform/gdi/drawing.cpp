// Pens, brushes and the drawing calls: Rectangle, BitBlt, GetPixel and SetPixel. Their points are
// logical points of the DC; its clip region is in device pixels.
#include <algorithm>
#include <limits>
#include <new>

#include "gdi_objects.h"
#include "raster_operations.h"
#include "trace/trace.h"

namespace pvw::gdi {
namespace {

// [left, right) × [top, bottom) in 64-bit coordinates, clamped to bounds (and so within int).
Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom, const Rect& bounds) {
    left = std::max<int64_t>(left, bounds.left);
    top = std::max<int64_t>(top, bounds.top);
    right = std::min<int64_t>(right, bounds.right);
    bottom = std::min<int64_t>(bottom, bounds.bottom);
    if (right <= left || bottom <= top) return Rect{};
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                static_cast<int>(bottom)};
}

bool Contains(const Rect& rect, int64_t x, int64_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

bool FitsInt(int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace
}  // namespace pvw::gdi

using namespace pvw::gdi;

static HPEN CreatePenUntraced(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
    std::unique_ptr<PenObject> pen(new (std::nothrow) PenObject);
    if (pen == nullptr) return nullptr;
    pen->style = style;
    // A width of 0 (or less) is the one-pixel cosmetic pen.
    pen->width = std::max(width, 1);
    pen->color = color;
    auto lock = LockTable();
    return static_cast<HPEN>(AddObject(std::move(pen)));
}

static HBRUSH CreateSolidBrushUntraced(COLORREF color) {
    std::unique_ptr<BrushObject> brush(new (std::nothrow) BrushObject);
    if (brush == nullptr) return nullptr;
    brush->color = color;
    auto lock = LockTable();
    return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

// Rectangle as GDI rasterizes it:
// - inverted corners are swapped, so the figure is the same either way round;
// - the figure covers [left, right) × [top, bottom): the right column and bottom row are outside;
// - the pen draws its outline on the edge pixels inside the figure (a wider pen grows inward, as an
//   inside-frame pen does), the brush fills what is inside the outline;
// - with the null pen there is no outline and the fill covers [left, right − 1) × [top, bottom −
// 1),
//   one column and one row less, as Windows fills it;
// - a figure of zero width or height draws nothing.
// Dashed pen styles are drawn solid; nothing on this layer asks for dashes.
static BOOL RectangleUntraced(HDC dc, int left, int top, int right, int bottom) {
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return FALSE;
    // The corners are logical points; the figure is rasterized in device pixels.
    int64_t l = DeviceX(*record, std::min(left, right));
    int64_t r = DeviceX(*record, std::max(left, right));
    int64_t t = DeviceY(*record, std::min(top, bottom));
    int64_t b = DeviceY(*record, std::max(top, bottom));
    const PenObject* pen = FindPen(record->pen);
    const BrushObject* brush = FindBrush(record->brush);
    const bool outline = pen != nullptr && pen->style != PS_NULL;
    const bool fill = brush != nullptr && !brush->hollow;
    if (const BitmapObject* bitmap = record->bitmapRecord;
        !record->screen && bitmap != nullptr && bitmap->stale && fill) {
        // A figure that stores every pixel of a bitmap still holding an earlier bitmap's memory
        // (the background a painter lays first) spares the bitmap its zeroing. An outline and a
        // fill cover the whole figure; a fill alone one column and one row less.
        const Rect whole{0, 0, bitmap->width, bitmap->height};
        const int64_t coveredRight = outline ? r : r - 1;
        const int64_t coveredBottom = outline ? b : b - 1;
        const Rect open = record->hasClip ? Intersect(record->clip, whole) : whole;
        const bool clipped = open.left != 0 || open.top != 0 || open.right != whole.right ||
                             open.bottom != whole.bottom;
        if (!clipped && l <= 0 && t <= 0 && coveredRight >= whole.right &&
            coveredBottom >= whole.bottom) {
            bitmap->Overwrites();
        }
    }
    const Surface surface = TargetSurface(*record);
    const Rect clip = DrawingClip(*record, surface);
    if (l == r || t == b || clip.empty()) return TRUE;

    if (!outline) {
        if (fill) {
            FillRect(surface, clip, ClampedRect(l, t, r - 1, b - 1, clip),
                     PixelFromColor(brush->color));
        }
        return TRUE;
    }
    const int64_t w = pen->width;
    if (fill) {
        FillRect(surface, clip, ClampedRect(l + w, t + w, r - w, b - w, clip),
                 PixelFromColor(brush->color));
    }
    const uint32_t ink = PixelFromColor(pen->color);
    FillRect(surface, clip, ClampedRect(l, t, r, std::min(t + w, b), clip), ink);
    FillRect(surface, clip, ClampedRect(l, std::max(b - w, t), r, b, clip), ink);
    FillRect(surface, clip, ClampedRect(l, t, std::min(l + w, r), b, clip), ink);
    FillRect(surface, clip, ClampedRect(std::max(r - w, l), t, r, b, clip), ink);
    return TRUE;
}

// BitBlt with any raster operation. Both points are logical points of their DC, moved
// by its window and viewport origins. The block is clipped to the destination surface and clip
// region and to the source surface (the source DC's clip region does not limit it, as on Windows).
// Between formats GDI converts: a monochrome source paints black as the destination's text colour
// and white as its background colour; a colour source on a monochrome destination gives white
// where it equals the source DC's background colour and black elsewhere; between DIB sections of
// other depths each pixel keeps its colour as nearly as the destination can hold it. A negative
// width or height copies nothing.
static BOOL BitBltUntraced(HDC destination, int x, int y, int width, int height, HDC source,
                           int sourceX, int sourceY, DWORD rop) {
    auto lock = LockTable();
    const DeviceContextObject* target = FindDeviceContext(destination);
    if (target == nullptr) return FALSE;
    const Surface surface = TargetSurface(*target);
    const Rect clip = DrawingClip(*target, surface);
    const int64_t deviceX = DeviceX(*target, x);
    const int64_t deviceY = DeviceY(*target, y);
    // Every operation but the copy the preview makes is evaluated bit by bit, BLACKNESS and
    // WHITENESS among them; the copy keeps its own path.
    const uint8_t index = RasterOperationIndex(rop);
    if (index != RasterOperationIndex(SRCCOPY)) {
        return OperateOnBlock(*target, deviceX, deviceY, width, height, source, sourceX, sourceY,
                              index);
    }
    const DeviceContextObject* origin = FindDeviceContext(source);
    if (origin == nullptr) return FALSE;
    const Surface from = TargetSurface(*origin);
    const int64_t fromX = DeviceX(*origin, sourceX);
    const int64_t fromY = DeviceY(*origin, sourceY);
    // A block that starts beyond the int range ends before either surface begins (its width is an
    // int), or starts after it ends: nothing to copy.
    if (!FitsInt(deviceX) || !FitsInt(deviceY) || !FitsInt(fromX) || !FitsInt(fromY)) return TRUE;
    const int dx = static_cast<int>(deviceX), dy = static_cast<int>(deviceY);
    const int sx = static_cast<int>(fromX), sy = static_cast<int>(fromY);
    if (surface.monochrome == from.monochrome) {
        CopyBlock(surface, clip, dx, dy, width, height, from, sx, sy);
    } else if (from.monochrome) {
        CopyMonochromeToColor(surface, clip, dx, dy, width, height, from, sx, sy,
                              PixelFromColor(target->textColor),
                              PixelFromColor(target->backgroundColor));
    } else {
        CopyColorToMonochrome(surface, clip, dx, dy, width, height, from, sx, sy,
                              PixelFromColor(origin->backgroundColor));
    }
    return TRUE;
}

// The pixel at a logical point, CLR_INVALID outside the surface or the clip.
COLORREF WINAPI GetPixel(HDC dc, int x, int y) {
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return CLR_INVALID;
    const Surface surface = TargetSurface(*record);
    const int64_t deviceX = DeviceX(*record, x);
    const int64_t deviceY = DeviceY(*record, y);
    if (!Contains(DrawingClip(*record, surface), deviceX, deviceY)) return CLR_INVALID;
    return ColorFromPixel(ReadPixel(surface, static_cast<int>(deviceX), static_cast<int>(deviceY)));
}

// Returns the colour actually stored (black or white on a monochrome bitmap, the nearest table
// colour or the truncated channels of a DIB section of fewer bits), CLR_INVALID outside the surface
// or the clip. The screen DC has no pixels: a point on the screen reports the colour as set without
// changing anything.
COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color) {
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return CLR_INVALID;
    const int64_t deviceX = DeviceX(*record, x);
    const int64_t deviceY = DeviceY(*record, y);
    if (record->screen) {
        return Contains(VisibleArea(*record), deviceX, deviceY) ? (color & 0x00FFFFFFu)
                                                                : CLR_INVALID;
    }
    const Surface surface = TargetSurface(*record);
    if (!Contains(DrawingClip(*record, surface), deviceX, deviceY)) return CLR_INVALID;
    const int px = static_cast<int>(deviceX), py = static_cast<int>(deviceY);
    WritePixel(surface, px, py, PixelFromColor(color));
    return ColorFromPixel(ReadPixel(surface, px, py));
}

// Traced entries: one relaxed load while no test records calls or injects failures.

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
    if (!pvw::trace::Engaged()) return CreatePenUntraced(style, width, color);
    pvw::trace::Call call("CreatePen");
    const HPEN pen = call.injected() ? nullptr : CreatePenUntraced(style, width, color);
    call.Add("(style=%d, width=%d, color=0x%08X) -> %s", style, width, color,
             call.Handle(pen).c_str());
    return pen;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    if (!pvw::trace::Engaged()) return CreateSolidBrushUntraced(color);
    pvw::trace::Call call("CreateSolidBrush");
    const HBRUSH brush = call.injected() ? nullptr : CreateSolidBrushUntraced(color);
    call.Add("(color=0x%08X) -> %s", color, call.Handle(brush).c_str());
    return brush;
}

BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (!pvw::trace::Engaged()) return RectangleUntraced(dc, left, top, right, bottom);
    pvw::trace::Call call("Rectangle");
    const BOOL result = call.injected() ? FALSE : RectangleUntraced(dc, left, top, right, bottom);
    call.Add("(%s, %d, %d, %d, %d) -> %d", call.Handle(dc).c_str(), left, top, right, bottom,
             result);
    return result;
}

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
    if (!pvw::trace::Engaged()) {
        return BitBltUntraced(destination, x, y, width, height, source, sourceX, sourceY, rop);
    }
    pvw::trace::Call call("BitBlt");
    const BOOL result = call.injected() ? FALSE
                                        : BitBltUntraced(destination, x, y, width, height, source,
                                                         sourceX, sourceY, rop);
    call.Add("(%s, %d, %d, %d, %d, %s, %d, %d, rop=0x%08X) -> %d", call.Handle(destination).c_str(),
             x, y, width, height, call.Handle(source).c_str(), sourceX, sourceY, rop, result);
    return result;
}
