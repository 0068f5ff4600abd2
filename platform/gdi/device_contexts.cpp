// Device contexts: memory DCs, the screen DC, device capabilities, the text state of a DC and the
// origins of its logical coordinates.
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "gdi_objects.h"
#include "trace/trace.h"

namespace pvw::gdi {
namespace {

// A new DC holds what Windows gives one: BLACK_PEN, WHITE_BRUSH, SYSTEM_FONT and, for a memory DC,
// the shared 1 × 1 monochrome bitmap. The screen has no bitmap on this layer (no bitmap can be
// read from it). The selection counts of stock objects are kept like any other (they are never
// deleted, so the counts only keep the bookkeeping uniform).
void SelectDefaults(DeviceContextObject& dc) {
    dc.bitmap = dc.screen ? nullptr : StockBitmap();
    dc.pen = static_cast<HPEN>(StockObject(BLACK_PEN));
    dc.brush = static_cast<HBRUSH>(StockObject(WHITE_BRUSH));
    dc.font = static_cast<HFONT>(StockObject(SYSTEM_FONT));
    dc.bitmapRecord = FindBitmap(dc.bitmap);
    dc.fontRecord = FindFont(dc.font);
    for (HGDIOBJ handle : {static_cast<HGDIOBJ>(dc.pen), static_cast<HGDIOBJ>(dc.brush),
                           static_cast<HGDIOBJ>(dc.font)}) {
        if (GdiObject* object = FindObject(handle)) ++object->selectionCount;
    }
}

void ReleaseSelections(DeviceContextObject& dc, HDC handle) {
    for (HGDIOBJ selected : {static_cast<HGDIOBJ>(dc.pen), static_cast<HGDIOBJ>(dc.brush),
                             static_cast<HGDIOBJ>(dc.font)}) {
        if (GdiObject* object = FindObject(selected)) --object->selectionCount;
    }
    if (BitmapObject* bitmap = FindBitmap(dc.bitmap); bitmap != nullptr) {
        if (bitmap->selectedInto == handle) bitmap->selectedInto = nullptr;
    }
    dc.bitmap = nullptr;
    dc.pen = nullptr;
    dc.brush = nullptr;
    dc.font = nullptr;
    dc.bitmapRecord = nullptr;
    dc.fontRecord = nullptr;
}

HDC NewDeviceContext(bool screen) {
    std::unique_ptr<DeviceContextObject> dc(new (std::nothrow) DeviceContextObject(screen));
    if (dc == nullptr) return nullptr;
    DeviceContextObject& record = *dc;
    SelectDefaults(record);
    HGDIOBJ handle = AddObject(std::move(dc));
    if (handle == nullptr) {
        // AddObject destroyed the record; undo the selection counts it took.
        for (HGDIOBJ selected : {static_cast<HGDIOBJ>(StockObject(BLACK_PEN)),
                                 StockObject(WHITE_BRUSH), StockObject(SYSTEM_FONT)}) {
            if (GdiObject* object = FindObject(selected)) --object->selectionCount;
        }
        return nullptr;
    }
    return static_cast<HDC>(handle);
}

// Dots per inch of the screen: 96, as on a Windows display at 100 % scaling, unless
// PVW_SCREEN_DPI names a whole number from 1 to 9600 (anything else is ignored).
int ScreenDotsPerInch() {
    constexpr int kDefault = 96;
    const char* text = std::getenv("PVW_SCREEN_DPI");
    if (text == nullptr || *text == '\0') return kDefault;
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return kDefault;
        value = value * 10 + (*c - '0');
        if (value > 9600) return kDefault;
    }
    return value == 0 ? kDefault : value;
}

// The text state of a DC (colours, background mode, alignment): each Set call stores its value and
// returns the one it replaces, each Get call reads it; a bad DC gives the call's failure value.
template <typename Value>
Value ExchangeState(HDC dc, Value DeviceContextObject::*field, std::type_identity_t<Value> value,
                    std::type_identity_t<Value> failure) {
    auto lock = LockTable();
    DeviceContextObject* record = FindDeviceContext(dc);
    return record == nullptr ? failure : std::exchange(record->*field, value);
}

template <typename Value>
Value ReadState(HDC dc, Value DeviceContextObject::*field, std::type_identity_t<Value> failure) {
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    return record == nullptr ? failure : record->*field;
}

}  // namespace
}  // namespace pvw::gdi

using namespace pvw::gdi;

static HDC CreateCompatibleDCUntraced(HDC dc) {
    auto lock = LockTable();
    // Every DC of this layer is compatible with the screen; a given DC only has to be valid.
    if (dc != nullptr && FindDeviceContext(dc) == nullptr) return nullptr;
    return NewDeviceContext(false);
}

static BOOL DeleteDCUntraced(HDC dc) {
    std::unique_ptr<GdiObject> removed;  // destroyed after the lock is released
    auto lock = LockTable();
    DeviceContextObject* record = FindDeviceContext(dc);
    // A DC from GetDC goes back with ReleaseDC; Windows tells applications never to delete one.
    if (record == nullptr || record->screen) return FALSE;
    ReleaseSelections(*record, dc);
    removed = RemoveObject(dc);
    return TRUE;
}

static HDC GetDCUntraced(HWND window) {
    // This layer has no windows; only the screen (a null window) has a DC.
    if (window != nullptr) return nullptr;
    auto lock = LockTable();
    return NewDeviceContext(true);
}

static int ReleaseDCUntraced(HWND window, HDC dc) {
    if (window != nullptr) return 0;
    std::unique_ptr<GdiObject> removed;  // destroyed after the lock is released
    auto lock = LockTable();
    DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr || !record->screen) return 0;
    ReleaseSelections(*record, dc);
    removed = RemoveObject(dc);
    return 1;
}

static int GetDeviceCapsUntraced(HDC dc, int index) {
    {
        auto lock = LockTable();
        if (FindDeviceContext(dc) == nullptr) return 0;
    }
    // A memory DC reports the device it is compatible with, the screen, whatever bitmap it holds,
    // as Windows does.
    switch (index) {
        case DRIVERVERSION:
            return 0x4000;
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case HORZSIZE:  // millimetres at the screen's resolution
            return static_cast<int>((kScreenWidth * 254LL + ScreenDotsPerInch() * 5LL) /
                                    (ScreenDotsPerInch() * 10LL));
        case VERTSIZE:
            return static_cast<int>((kScreenHeight * 254LL + ScreenDotsPerInch() * 5LL) /
                                    (ScreenDotsPerInch() * 10LL));
        case HORZRES:
            return kScreenWidth;
        case VERTRES:
            return kScreenHeight;
        case BITSPIXEL:
            return kScreenBitsPerPixel;
        case PLANES:
            return 1;
        case NUMCOLORS:  // more than 8 bits per pixel: no palette
            return -1;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return ScreenDotsPerInch();
        default:
            return 0;
    }
}

static COLORREF SetTextColorUntraced(HDC dc, COLORREF color) {
    return ExchangeState(dc, &DeviceContextObject::textColor, color, CLR_INVALID);
}

COLORREF WINAPI GetTextColor(HDC dc) {
    return ReadState(dc, &DeviceContextObject::textColor, CLR_INVALID);
}

static int SetBkModeUntraced(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return ExchangeState(dc, &DeviceContextObject::backgroundMode, mode, 0);
}

int WINAPI GetBkMode(HDC dc) { return ReadState(dc, &DeviceContextObject::backgroundMode, 0); }

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
    return ExchangeState(dc, &DeviceContextObject::backgroundColor, color, CLR_INVALID);
}

COLORREF WINAPI GetBkColor(HDC dc) {
    return ReadState(dc, &DeviceContextObject::backgroundColor, CLR_INVALID);
}

// Both text-alignment calls fail with GDI_ERROR, as Windows documents for them.
UINT WINAPI SetTextAlign(HDC dc, UINT align) {
    return ExchangeState(dc, &DeviceContextObject::textAlign, align, GDI_ERROR);
}

UINT WINAPI GetTextAlign(HDC dc) {
    return ReadState(dc, &DeviceContextObject::textAlign, GDI_ERROR);
}

// The origins of the DC's logical coordinates. Each Set call stores the new origin and hands back
// the one it replaces when asked to; a bad DC fails and leaves previous alone.
static BOOL ExchangeOrigin(HDC dc, POINT DeviceContextObject::*field, int x, int y,
                           LPPOINT previous) {
    auto lock = LockTable();
    DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return FALSE;
    if (previous != nullptr) *previous = record->*field;
    record->*field = POINT{x, y};
    return TRUE;
}

static BOOL ReadOrigin(HDC dc, POINT DeviceContextObject::*field, LPPOINT origin) {
    if (origin == nullptr) return FALSE;
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return FALSE;
    *origin = record->*field;
    return TRUE;
}

BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return ExchangeOrigin(dc, &DeviceContextObject::viewportOrigin, x, y, previous);
}

BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT origin) {
    return ReadOrigin(dc, &DeviceContextObject::viewportOrigin, origin);
}

BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return ExchangeOrigin(dc, &DeviceContextObject::windowOrigin, x, y, previous);
}

BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT origin) {
    return ReadOrigin(dc, &DeviceContextObject::windowOrigin, origin);
}

// Traced entries: one relaxed load while no test records calls or injects failures. Arguments are
// labelled before the work, while the objects they name still exist.

HDC WINAPI CreateCompatibleDC(HDC dc) {
    if (!pvw::trace::Engaged()) return CreateCompatibleDCUntraced(dc);
    pvw::trace::Call call("CreateCompatibleDC");
    const std::string label = call.Handle(dc);
    const HDC result = call.injected() ? nullptr : CreateCompatibleDCUntraced(dc);
    call.Add("(%s) -> %s", label.c_str(), call.Handle(result).c_str());
    return result;
}

BOOL WINAPI DeleteDC(HDC dc) {
    if (!pvw::trace::Engaged()) return DeleteDCUntraced(dc);
    pvw::trace::Call call("DeleteDC");
    const std::string label = call.Handle(dc);
    const BOOL result = call.injected() ? FALSE : DeleteDCUntraced(dc);
    call.Add("(%s) -> %d", label.c_str(), result);
    return result;
}

HDC WINAPI GetDC(HWND window) {
    if (!pvw::trace::Engaged()) return GetDCUntraced(window);
    pvw::trace::Call call("GetDC");
    const HDC result = call.injected() ? nullptr : GetDCUntraced(window);
    call.Add("(%s) -> %s", window == nullptr ? "null" : "window", call.Handle(result).c_str());
    return result;
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    if (!pvw::trace::Engaged()) return ReleaseDCUntraced(window, dc);
    pvw::trace::Call call("ReleaseDC");
    const std::string label = call.Handle(dc);
    const int result = ReleaseDCUntraced(window, dc);
    call.Add("(%s, %s) -> %d", window == nullptr ? "null" : "window", label.c_str(), result);
    return result;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    if (!pvw::trace::Engaged()) return GetDeviceCapsUntraced(dc, index);
    pvw::trace::Call call("GetDeviceCaps");
    const int result = GetDeviceCapsUntraced(dc, index);
    if (index == LOGPIXELSY || index == LOGPIXELSX) {
        call.Add("(%s, %s) -> %d", call.Handle(dc).c_str(),
                 index == LOGPIXELSY ? "LOGPIXELSY" : "LOGPIXELSX", result);
    } else {
        call.Add("(%s, index=%d) -> %d", call.Handle(dc).c_str(), index, result);
    }
    return result;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    if (!pvw::trace::Engaged()) return SetTextColorUntraced(dc, color);
    pvw::trace::Call call("SetTextColor");
    const COLORREF result = call.injected() ? CLR_INVALID : SetTextColorUntraced(dc, color);
    call.Add("(%s, 0x%08X) -> 0x%08X", call.Handle(dc).c_str(), color, result);
    return result;
}

int WINAPI SetBkMode(HDC dc, int mode) {
    if (!pvw::trace::Engaged()) return SetBkModeUntraced(dc, mode);
    pvw::trace::Call call("SetBkMode");
    const int result = call.injected() ? 0 : SetBkModeUntraced(dc, mode);
    const auto name = [](int value) {
        return value == TRANSPARENT ? "TRANSPARENT" : value == OPAQUE ? "OPAQUE" : "0";
    };
    call.Add("(%s, %s) -> %s", call.Handle(dc).c_str(), name(mode), name(result));
    return result;
}
