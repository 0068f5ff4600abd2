// Selecting, querying and deleting GDI objects, and the live-object counts for diagnostics.
#include <pvw_diagnostics.h>

#include <algorithm>
#include <cstring>

#include "gdi_objects.h"

namespace pvw::gdi {
namespace {

// Puts object into slot and moves the selection count from the displaced object to the new one.
template <typename Handle>
HGDIOBJ SwapSelection(Handle& slot, HGDIOBJ object) {
    const HGDIOBJ previous = slot;
    if (previous == object) return previous;
    if (GdiObject* displaced = FindObject(previous)) --displaced->selectionCount;
    if (GdiObject* selected = FindObject(object)) ++selected->selectionCount;
    slot = static_cast<Handle>(object);
    return previous;
}

HGDIOBJ SelectBitmap(DeviceContextObject& dc, HDC dcHandle, BitmapObject& bitmap, HGDIOBJ handle) {
    // Only memory DCs hold bitmaps.
    if (dc.screen) return nullptr;
    if (dc.bitmap == handle) return handle;
    // A bitmap belongs to one DC at a time; the shared stock bitmap is the exception.
    if (!bitmap.stock && bitmap.selectedInto != nullptr) return nullptr;
    const HGDIOBJ previous = dc.bitmap;
    if (BitmapObject* displaced = FindBitmap(previous); displaced != nullptr) {
        if (displaced->selectedInto == dcHandle) displaced->selectedInto = nullptr;
    }
    if (!bitmap.stock) bitmap.selectedInto = dcHandle;
    dc.bitmap = static_cast<HBITMAP>(handle);
    return previous;
}

int BitmapRowBytes(const BitmapObject& bitmap) {
    // Device-dependent bitmaps report rows padded to 16 bits, DIB sections to 32 bits.
    if (bitmap.monochrome()) return (bitmap.width + 15) / 16 * 2;
    return bitmap.width * 4;
}

}  // namespace
}  // namespace pvw::gdi

using namespace pvw::gdi;

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    auto lock = LockTable();
    GdiObject* target = FindObject(object);
    if (target == nullptr) return nullptr;
    DeviceContextObject* record = FindDeviceContext(dc);
    if (target->kind == ObjectKind::Region) {
        // A region is not selected but becomes the clip; the answer is the region type, and
        // HGDI_ERROR when it fails.
        if (record == nullptr) return HGDI_ERROR;
        return reinterpret_cast<HGDIOBJ>(
            static_cast<intptr_t>(SelectClip(*record, static_cast<RegionObject*>(target))));
    }
    if (record == nullptr) return nullptr;
    switch (target->kind) {
        case ObjectKind::Pen:
            return SwapSelection(record->pen, object);
        case ObjectKind::Brush:
            return SwapSelection(record->brush, object);
        case ObjectKind::Font:
            return SwapSelection(record->font, object);
        case ObjectKind::Bitmap:
            return SelectBitmap(*record, dc, *static_cast<BitmapObject*>(target), object);
        default:
            return nullptr;
    }
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::unique_ptr<GdiObject> removed;  // destroyed after the lock is released
    auto lock = LockTable();
    GdiObject* record = FindObject(object);
    if (record == nullptr) return FALSE;
    // Windows reports success for a stock object and leaves it alone.
    if (record->stock) return TRUE;
    switch (record->kind) {
        case ObjectKind::Bitmap:
            // Refused while selected: the paint cycle relies on its canvas bitmap surviving the
            // DeleteObject it calls before it selects the next one.
            if (static_cast<BitmapObject*>(record)->selectedInto != nullptr) return FALSE;
            break;
        case ObjectKind::Pen:
        case ObjectKind::Brush:
        case ObjectKind::Font:
            if (record->selectionCount > 0) return FALSE;
            break;
        case ObjectKind::Region:
            break;
        default:  // device contexts go with DeleteDC or ReleaseDC
            return FALSE;
    }
    removed = RemoveObject(object);
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int index) {
    auto lock = LockTable();
    return StockObject(index);
}

HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type) {
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr) return nullptr;
    switch (type) {
        case OBJ_PEN:
            return record->pen;
        case OBJ_BRUSH:
            return record->brush;
        case OBJ_FONT:
            return record->font;
        case OBJ_BITMAP:
            return record->bitmap;
        default:
            return nullptr;
    }
}

int WINAPI GetObjectW(HANDLE object, int size, LPVOID buffer) {
    auto lock = LockTable();
    const GdiObject* record = FindObject(object);
    if (record == nullptr) return 0;
    switch (record->kind) {
        case ObjectKind::Bitmap: {
            if (buffer == nullptr) return sizeof(BITMAP);
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            const auto& bitmap = *static_cast<const BitmapObject*>(record);
            BITMAP result{};
            result.bmType = 0;
            result.bmWidth = bitmap.width;
            result.bmHeight = bitmap.height;
            result.bmWidthBytes = BitmapRowBytes(bitmap);
            result.bmPlanes = 1;
            result.bmBitsPixel = static_cast<WORD>(bitmap.bitsPerPixel);
            result.bmBits = bitmap.dibBits;  // only DIB sections expose their memory
            std::memcpy(buffer, &result, sizeof result);
            return sizeof(BITMAP);
        }
        case ObjectKind::Font: {
            // Windows copies as much of the LOGFONTW as the buffer holds.
            if (buffer == nullptr) return sizeof(LOGFONTW);
            if (size <= 0) return 0;
            const auto count = std::min<size_t>(static_cast<size_t>(size), sizeof(LOGFONTW));
            std::memcpy(buffer, &static_cast<const FontObject*>(record)->request, count);
            return static_cast<int>(count);
        }
        default:
            // Pens and brushes have no LOGPEN or LOGBRUSH record on this layer; regions and DCs
            // have none on Windows either.
            return 0;
    }
}

DWORD WINAPI GetObjectType(HGDIOBJ object) {
    auto lock = LockTable();
    const GdiObject* record = FindObject(object);
    return record == nullptr ? 0 : static_cast<DWORD>(record->kind);
}

UINT WINAPI PvwLiveGdiObjectCount(UINT objectType) {
    auto lock = LockTable();
    switch (objectType) {
        case OBJ_PEN:
        case OBJ_BRUSH:
        case OBJ_BITMAP:
        case OBJ_REGION:
        case OBJ_FONT:
            return LiveObjectCount(static_cast<ObjectKind>(objectType));
        default:
            return 0;
    }
}

UINT WINAPI PvwLiveDeviceContextCount(void) {
    auto lock = LockTable();
    return LiveObjectCount(ObjectKind::DeviceContext);
}
