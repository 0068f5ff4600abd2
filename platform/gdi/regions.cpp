// Rectangular regions and the clip region of a DC.
#include <algorithm>
#include <limits>
#include <new>

#include "gdi_objects.h"
#include "trace/trace.h"

namespace pvw::gdi {
namespace {

// Windows keeps region coordinates as 27-bit signed integers and clamps what lies beyond.
constexpr int kRegionLimit = (1 << 27) - 1;

int ClampCoordinate(int value) { return std::clamp(value, -kRegionLimit, kRegionLimit); }

int RegionType(const Rect& box) { return box.empty() ? NULLREGION : SIMPLEREGION; }

void StoreRect(const Rect& box, LPRECT rect) {
    // An empty region reports the empty rectangle at the origin, as Windows does.
    const Rect reported = box.empty() ? Rect{} : box;
    rect->left = reported.left;
    rect->top = reported.top;
    rect->right = reported.right;
    rect->bottom = reported.bottom;
}

}  // namespace

int SelectClip(DeviceContextObject& dc, const RegionObject* region) {
    if (region == nullptr) {
        // Without a clip region the whole surface is drawable again: one rectangle.
        dc.hasClip = false;
        dc.clip = Rect{};
        return SIMPLEREGION;
    }
    // The DC keeps its own copy: the region may be changed or deleted afterwards.
    dc.hasClip = true;
    dc.clip = region->box;
    return RegionType(region->box);
}

}  // namespace pvw::gdi

using namespace pvw::gdi;

static HRGN CreateRectRgnUntraced(int left, int top, int right, int bottom) {
    std::unique_ptr<RegionObject> region(new (std::nothrow) RegionObject);
    if (region == nullptr) return nullptr;
    left = ClampCoordinate(left);
    top = ClampCoordinate(top);
    right = ClampCoordinate(right);
    bottom = ClampCoordinate(bottom);
    // Inverted corners are swapped; a region without area is the empty region.
    const Rect box{std::min(left, right), std::min(top, bottom), std::max(left, right),
                   std::max(top, bottom)};
    region->box = box.empty() ? Rect{} : box;
    auto lock = LockTable();
    return static_cast<HRGN>(AddObject(std::move(region)));
}

static int SelectClipRgnUntraced(HDC dc, HRGN region) {
    auto lock = LockTable();
    DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return ERROR;
    const RegionObject* clip = nullptr;
    if (region != nullptr) {
        clip = FindRegion(region);
        if (clip == nullptr) return ERROR;
    }
    return SelectClip(*record, clip);
}

static int GetClipBoxUntraced(HDC dc, LPRECT rect) {
    if (rect == nullptr) return ERROR;
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return ERROR;
    // The clip region is kept in device pixels; the box is reported in logical coordinates.
    const Rect area = VisibleArea(*record);
    if (area.empty()) {
        StoreRect(area, rect);
        return NULLREGION;
    }
    const auto logical = [](int64_t device, LONG viewport, LONG window) {
        return static_cast<int>(std::clamp<int64_t>(device - viewport + window,
                                                    std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
    };
    const POINT& viewport = record->viewportOrigin;
    const POINT& window = record->windowOrigin;
    StoreRect(
        Rect{logical(area.left, viewport.x, window.x), logical(area.top, viewport.y, window.y),
             logical(area.right, viewport.x, window.x), logical(area.bottom, viewport.y, window.y)},
        rect);
    return SIMPLEREGION;
}

int WINAPI GetRgnBox(HRGN region, LPRECT rect) {
    if (rect == nullptr) return ERROR;
    auto lock = LockTable();
    const RegionObject* record = FindRegion(region);
    if (record == nullptr) return ERROR;
    StoreRect(record->box, rect);
    return RegionType(record->box);
}

// Traced entries: one relaxed load while no test records calls or injects failures.

static const char* RegionTypeName(int type) {
    switch (type) {
        case NULLREGION:
            return "NULLREGION";
        case SIMPLEREGION:
            return "SIMPLEREGION";
        case COMPLEXREGION:
            return "COMPLEXREGION";
        default:
            return "ERROR";
    }
}

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
    if (!pvw::trace::Engaged()) return CreateRectRgnUntraced(left, top, right, bottom);
    pvw::trace::Call call("CreateRectRgn");
    const HRGN region = call.injected() ? nullptr : CreateRectRgnUntraced(left, top, right, bottom);
    call.Add("(%d, %d, %d, %d) -> %s", left, top, right, bottom, call.Handle(region).c_str());
    return region;
}

int WINAPI SelectClipRgn(HDC dc, HRGN region) {
    if (!pvw::trace::Engaged()) return SelectClipRgnUntraced(dc, region);
    pvw::trace::Call call("SelectClipRgn");
    const int result = call.injected() ? ERROR : SelectClipRgnUntraced(dc, region);
    call.Add("(%s, %s) -> %s", call.Handle(dc).c_str(), call.Handle(region).c_str(),
             RegionTypeName(result));
    return result;
}

int WINAPI GetClipBox(HDC dc, LPRECT rect) {
    if (!pvw::trace::Engaged()) return GetClipBoxUntraced(dc, rect);
    pvw::trace::Call call("GetClipBox");
    const int result = GetClipBoxUntraced(dc, rect);
    call.Add("(%s) -> %s", call.Handle(dc).c_str(), RegionTypeName(result));
    if (result != ERROR) {
        call.Add(" box=(%d, %d, %d, %d)", rect->left, rect->top, rect->right, rect->bottom);
    }
    return result;
}
