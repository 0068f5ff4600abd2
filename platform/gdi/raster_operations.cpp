// BitBlt's raster operations other than SRCCOPY, and PatBlt: the DC's state (brush, colours,
// origins) turned into what the raster core applies.
#include "raster_operations.h"

#include "trace/trace.h"

namespace pvw::gdi {

BOOL OperateOnBlock(const DeviceContextObject& target, int64_t x, int64_t y, int width, int height,
                    HDC source, int sourceX, int sourceY, uint8_t index) {
    const Surface surface = TargetSurface(target);
    const Rect clip = DrawingClip(target, surface);
    OperationSource from;
    Surface sourceSurface;
    if (RasterOperationReadsSource(index)) {
        const DeviceContextObject* origin = FindDeviceContext(source);
        if (origin == nullptr) return FALSE;
        sourceSurface = TargetSurface(*origin);
        const int64_t fromX = DeviceX(*origin, sourceX);
        const int64_t fromY = DeviceY(*origin, sourceY);
        // A source beyond the int range lies beyond every surface: nothing to do.
        if (fromX < INT32_MIN || fromX > INT32_MAX || fromY < INT32_MIN || fromY > INT32_MAX) {
            return TRUE;
        }
        from.surface = &sourceSurface;
        from.x = static_cast<int>(fromX);
        from.y = static_cast<int>(fromY);
        // As a copy converts: a monochrome source paints black as the destination's text colour
        // and white as its background colour; a colour source on a monochrome destination is white
        // where it has the source DC's background colour.
        from.black = PixelFromColor(target.textColor);
        from.white = PixelFromColor(target.backgroundColor);
        from.background = PixelFromColor(origin->backgroundColor);
    }
    uint32_t pattern = 0;
    if (RasterOperationReadsPattern(index)) {
        const BrushObject* brush = FindBrush(target.brush);
        if (brush == nullptr || brush->hollow) return TRUE;
        pattern = PixelFromColor(brush->color);
    }
    RasterBlock(surface, clip, x, y, width, height, index, pattern, from);
    return TRUE;
}

}  // namespace pvw::gdi

using namespace pvw::gdi;

// PatBlt takes the operations that read no source: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
// WHITENESS and the other codes without a source; one that reads a source fails, as it has none.
static BOOL PatBltUntraced(HDC dc, int x, int y, int width, int height, DWORD rop) {
    const uint8_t index = RasterOperationIndex(rop);
    auto lock = LockTable();
    const DeviceContextObject* target = FindDeviceContext(dc);
    if (target == nullptr) return FALSE;
    return OperateOnBlock(*target, DeviceX(*target, x), DeviceY(*target, y), width, height, nullptr,
                          0, 0, index);
}

// Traced entry: one relaxed load while no test records calls.
BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (!pvw::trace::Engaged()) return PatBltUntraced(dc, x, y, width, height, rop);
    pvw::trace::Call call("PatBlt");
    const BOOL result = call.injected() ? FALSE : PatBltUntraced(dc, x, y, width, height, rop);
    call.Add("(%s, %d, %d, %d, %d, rop=0x%08X) -> %d", call.Handle(dc).c_str(), x, y, width, height,
             rop, result);
    return result;
}
