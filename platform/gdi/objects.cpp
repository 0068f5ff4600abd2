// Selecting, querying and deleting GDI objects, and the live-object counts for diagnostics.
#include <pvw_diagnostics.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "bitmap_formats.h"
#include "gdi_objects.h"
#include "trace/trace.h"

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
    // Windows selects a device-dependent bitmap only into a DC of its format: a memory DC here is
    // the screen's, of 32 bits, and takes monochrome bitmaps as every DC does.
    if (!bitmap.dibSection() && bitmap.bitsPerPixel != 1 && bitmap.bitsPerPixel != 32) {
        return nullptr;
    }
    // A bitmap belongs to one DC at a time; the shared stock bitmap is the exception.
    if (!bitmap.stock && bitmap.selectedInto != nullptr) return nullptr;
    const HGDIOBJ previous = dc.bitmap;
    if (BitmapObject* displaced = FindBitmap(previous); displaced != nullptr) {
        if (displaced->selectedInto == dcHandle) displaced->selectedInto = nullptr;
    }
    if (!bitmap.stock) bitmap.selectedInto = dcHandle;
    dc.bitmap = static_cast<HBITMAP>(handle);
    dc.bitmapRecord = &bitmap;
    return previous;
}

int BitmapRowBytes(const BitmapObject& bitmap) {
    // Device-dependent bitmaps report rows padded to 16 bits, DIB sections to 32 bits.
    if (bitmap.dibSection()) return static_cast<int>(bitmap.dibRowBytes());
    return static_cast<int>(DeviceRowBytes(bitmap.width, bitmap.bitsPerPixel));
}

BITMAP BitmapRecord(const BitmapObject& bitmap) {
    BITMAP result{};
    result.bmType = 0;
    result.bmWidth = bitmap.width;
    result.bmHeight = bitmap.height;
    result.bmWidthBytes = BitmapRowBytes(bitmap);
    result.bmPlanes = 1;
    result.bmBitsPixel = static_cast<WORD>(bitmap.bitsPerPixel);
    // Only DIB sections expose their memory; handed out, it reads as the pixels do.
    if (bitmap.dibBits != nullptr) bitmap.Clear();
    result.bmBits = bitmap.dibBits;
    return result;
}

// A DIB section described as GDI describes it: the height positive whichever way the rows run,
// the image size filled in, the table size counted, and the bit fields of 16-bit pixels given
// (as BI_BITFIELDS, the 5-5-5 fields when it was made BI_RGB) and those of 32-bit BI_BITFIELDS.
DIBSECTION DibSectionRecord(const BitmapObject& bitmap) {
    DIBSECTION result{};
    result.dsBm = BitmapRecord(bitmap);
    BITMAPINFOHEADER& header = result.dsBmih;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = bitmap.width;
    header.biHeight = bitmap.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitmap.bitsPerPixel);
    header.biCompression = bitmap.bitsPerPixel == 16 ? BI_BITFIELDS : bitmap.dibCompression;
    header.biSizeImage = static_cast<DWORD>(bitmap.dibBytes);
    header.biXPelsPerMeter = bitmap.dibPelsPerMeter[0];
    header.biYPelsPerMeter = bitmap.dibPelsPerMeter[1];
    header.biClrImportant = bitmap.dibImportantColors;
    const PixelFormat* format = bitmap.format.get();
    if (format != nullptr && format->bitsPerPixel <= 8) {
        header.biClrUsed = static_cast<DWORD>(format->paletteSize);
    }
    if (header.biCompression == BI_BITFIELDS) {
        const PixelFormat fields = format != nullptr ? *format : PixelFormat{};
        std::copy(fields.masks, fields.masks + 3, result.dsBitfields);
    }
    result.dshSection = nullptr;
    result.dsOffset = 0;
    return result;
}

}  // namespace
}  // namespace pvw::gdi

using namespace pvw::gdi;

static HGDIOBJ SelectObjectUntraced(HDC dc, HGDIOBJ object) {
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
        case ObjectKind::Font: {
            const HGDIOBJ previous = SwapSelection(record->font, object);
            record->fontRecord = static_cast<FontObject*>(target);
            return previous;
        }
        case ObjectKind::Bitmap:
            return SelectBitmap(*record, dc, *static_cast<BitmapObject*>(target), object);
        default:
            return nullptr;
    }
}

static BOOL DeleteObjectUntraced(HGDIOBJ object) {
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
        case ObjectKind::Palette:  // a DC holding it falls back to the default palette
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

static HGDIOBJ GetCurrentObjectUntraced(HDC dc, UINT type) {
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
        case OBJ_PAL:
            return FindPalette(record->palette) != nullptr ? record->palette
                                                           : StockObject(DEFAULT_PALETTE);
        default:
            return nullptr;
    }
}

static int GetObjectWUntraced(HANDLE object, int size, LPVOID buffer) {
    auto lock = LockTable();
    const GdiObject* record = FindObject(object);
    if (record == nullptr) return 0;
    switch (record->kind) {
        case ObjectKind::Bitmap: {
            // A DIB section fills a DIBSECTION when the buffer holds one and a BITMAP otherwise;
            // asked for the size with no buffer, GDI answers with that of a BITMAP for both.
            if (buffer == nullptr) return sizeof(BITMAP);
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            const auto& bitmap = *static_cast<const BitmapObject*>(record);
            if (bitmap.dibSection() && size >= static_cast<int>(sizeof(DIBSECTION))) {
                const DIBSECTION result = DibSectionRecord(bitmap);
                std::memcpy(buffer, &result, sizeof result);
                return sizeof(DIBSECTION);
            }
            const BITMAP result = BitmapRecord(bitmap);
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
        case ObjectKind::Palette: {
            // A palette's record is the WORD count of its entries.
            if (buffer == nullptr) return sizeof(WORD);
            if (size < static_cast<int>(sizeof(WORD))) return 0;
            const auto count = static_cast<WORD>(static_cast<const PaletteObject*>(record)->count);
            std::memcpy(buffer, &count, sizeof count);
            return sizeof(WORD);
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
        case OBJ_PAL:
            return LiveObjectCount(static_cast<ObjectKind>(objectType));
        default:
            return 0;
    }
}

UINT WINAPI PvwLiveDeviceContextCount(void) {
    auto lock = LockTable();
    return LiveObjectCount(ObjectKind::DeviceContext);
}

// Traced entries: one relaxed load while no test records calls or injects failures. Arguments are
// labelled before the work, while the objects they name still exist.

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    if (!pvw::trace::Engaged()) return SelectObjectUntraced(dc, object);
    pvw::trace::Call call("SelectObject");
    const std::string dcLabel = call.Handle(dc);
    const std::string objectLabel = call.Handle(object);
    const bool region = call.recording() && objectLabel.rfind("rgn", 0) == 0;
    const HGDIOBJ result = call.injected() ? nullptr : SelectObjectUntraced(dc, object);
    if (region) {
        // Selecting a region answers with the region type, not a handle.
        call.Add("(%s, %s) -> %td", dcLabel.c_str(), objectLabel.c_str(),
                 reinterpret_cast<intptr_t>(result));
    } else {
        call.Add("(%s, %s) -> %s", dcLabel.c_str(), objectLabel.c_str(),
                 call.Handle(result).c_str());
    }
    return result;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    if (!pvw::trace::Engaged()) return DeleteObjectUntraced(object);
    pvw::trace::Call call("DeleteObject");
    const std::string label = call.Handle(object);
    const BOOL result = call.injected() ? FALSE : DeleteObjectUntraced(object);
    call.Add("(%s) -> %d", label.c_str(), result);
    return result;
}

HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type) {
    if (!pvw::trace::Engaged()) return GetCurrentObjectUntraced(dc, type);
    pvw::trace::Call call("GetCurrentObject");
    const HGDIOBJ result = GetCurrentObjectUntraced(dc, type);
    constexpr const char* kTypeNames[] = {"0",          "OBJ_PEN", "OBJ_BRUSH", "OBJ_DC",
                                          "OBJ_METADC", "OBJ_PAL", "OBJ_FONT",  "OBJ_BITMAP"};
    if (type < std::size(kTypeNames) && type != 0) {
        call.Add("(%s, %s) -> %s", call.Handle(dc).c_str(), kTypeNames[type],
                 call.Handle(result).c_str());
    } else {
        call.Add("(%s, type=%u) -> %s", call.Handle(dc).c_str(), type, call.Handle(result).c_str());
    }
    return result;
}

int WINAPI GetObjectW(HANDLE object, int size, LPVOID buffer) {
    if (!pvw::trace::Engaged()) return GetObjectWUntraced(object, size, buffer);
    pvw::trace::Call call("GetObjectW");
    // A failed call writes nothing into the buffer.
    const int result = call.injected() ? 0 : GetObjectWUntraced(object, size, buffer);
    call.Add("(%s, size=%d, %s) -> %d", call.Handle(object).c_str(), size,
             buffer == nullptr ? "null" : "buffer", result);
    if (result == static_cast<int>(sizeof(BITMAP)) && buffer != nullptr &&
        GetObjectType(object) == OBJ_BITMAP) {
        const auto* bitmap = static_cast<const BITMAP*>(buffer);
        call.Add(" bitmap=%dx%d", bitmap->bmWidth, bitmap->bmHeight);
    }
    return result;
}
