// The typed handle table. A handle is the slot index (plus one, so that no handle is null) in its
// low 32 bits and the slot's generation in its high 32 bits: a lookup is one bounds check and one
// comparison, and a handle of a deleted object stays invalid after its slot is reused.
#include "gdi_objects.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "bitmap_formats.h"

namespace pvw::gdi {

namespace {

struct Slot {
    std::unique_ptr<GdiObject> object;
    uint32_t generation = 1;
};

// Windows caps a process at 10,000 GDI objects by default and 65,536 at most; this table allows
// more, but stays bounded so that a leaking host fails with null handles, not by exhausting memory.
constexpr size_t kMaxSlots = size_t{1} << 20;
constexpr int kStockIndexCount = DC_PEN + 1;

struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::array<UINT, 16> liveCounts{};
    std::array<HGDIOBJ, kStockIndexCount> stock{};
    HBITMAP stockBitmap = nullptr;
};

uintptr_t HandleValue(size_t index, uint32_t generation) {
    return (static_cast<uintptr_t>(generation) << 32) | static_cast<uintptr_t>(index + 1);
}

size_t CountIndex(ObjectKind kind) {
    // Memory and screen DCs are counted together.
    if (kind == ObjectKind::MemoryDeviceContext) kind = ObjectKind::DeviceContext;
    return static_cast<size_t>(kind);
}

HGDIOBJ AddObjectTo(Table& table, std::unique_ptr<GdiObject> object) {
    if (object == nullptr) return nullptr;
    size_t index = 0;
    try {
        if (!table.freeSlots.empty()) {
            index = table.freeSlots.back();
            table.freeSlots.pop_back();
        } else {
            if (table.slots.size() >= kMaxSlots) return nullptr;
            if (table.slots.size() == table.slots.capacity()) {
                table.slots.reserve(std::max<size_t>(256, table.slots.capacity() * 2));
            }
            // The free list gets room for every slot now, so that RemoveObject never allocates.
            table.freeSlots.reserve(table.slots.capacity());
            table.slots.emplace_back();
            index = table.slots.size() - 1;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Slot& slot = table.slots[index];
    if (!object->stock) ++table.liveCounts[CountIndex(object->kind)];
    slot.object = std::move(object);
    return reinterpret_cast<HGDIOBJ>(HandleValue(index, slot.generation));
}

template <typename Record>
HGDIOBJ AddStock(Table& table, std::unique_ptr<Record> object) {
    if (object == nullptr) return nullptr;
    object->stock = true;
    return AddObjectTo(table, std::move(object));
}

HGDIOBJ StockBrush(Table& table, COLORREF color, bool hollow) {
    std::unique_ptr<BrushObject> brush(new (std::nothrow) BrushObject);
    if (brush == nullptr) return nullptr;
    brush->color = color;
    brush->hollow = hollow;
    return AddStock(table, std::move(brush));
}

HGDIOBJ StockPen(Table& table, int style, COLORREF color) {
    std::unique_ptr<PenObject> pen(new (std::nothrow) PenObject);
    if (pen == nullptr) return nullptr;
    pen->style = style;
    pen->color = color;
    return AddStock(table, std::move(pen));
}

// The stock fonts carry the LOGFONTW that Windows reports for them at 96 dots per inch; the text
// layer maps their face names to installed fonts when it realizes them.
HGDIOBJ StockFont(Table& table, const char16_t* face, LONG height, LONG weight, BYTE charSet,
                  BYTE pitchAndFamily) {
    std::unique_ptr<FontObject> font(new (std::nothrow) FontObject);
    if (font == nullptr) return nullptr;
    LOGFONTW& request = font->request;
    request.lfHeight = height;
    request.lfWeight = weight;
    request.lfCharSet = charSet;
    request.lfPitchAndFamily = pitchAndFamily;
    for (int i = 0; i < LF_FACESIZE - 1 && face[i] != 0; ++i) request.lfFaceName[i] = face[i];
    return AddStock(table, std::move(font));
}

Table* CreateTable(void* storage) {
    auto* table = new (storage) Table;
    auto& stock = table->stock;
    stock[WHITE_BRUSH] = StockBrush(*table, 0xFFFFFF, false);
    stock[LTGRAY_BRUSH] = StockBrush(*table, 0xC0C0C0, false);
    stock[GRAY_BRUSH] = StockBrush(*table, 0x808080, false);
    stock[DKGRAY_BRUSH] = StockBrush(*table, 0x404040, false);
    stock[BLACK_BRUSH] = StockBrush(*table, 0x000000, false);
    stock[NULL_BRUSH] = StockBrush(*table, 0x000000, true);
    stock[WHITE_PEN] = StockPen(*table, PS_SOLID, 0xFFFFFF);
    stock[BLACK_PEN] = StockPen(*table, PS_SOLID, 0x000000);
    stock[NULL_PEN] = StockPen(*table, PS_NULL, 0x000000);
    stock[OEM_FIXED_FONT] =
        StockFont(*table, u"Terminal", 12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN);
    stock[ANSI_FIXED_FONT] =
        StockFont(*table, u"Courier", 12, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
    stock[ANSI_VAR_FONT] =
        StockFont(*table, u"MS Sans Serif", 12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
    stock[SYSTEM_FONT] =
        StockFont(*table, u"System", 16, FW_BOLD, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    stock[DEVICE_DEFAULT_FONT] =
        StockFont(*table, u"System", 16, FW_BOLD, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    stock[SYSTEM_FIXED_FONT] =
        StockFont(*table, u"Fixedsys", 15, FW_NORMAL, DEFAULT_CHARSET, FIXED_PITCH | FF_MODERN);
    stock[DEFAULT_GUI_FONT] = StockFont(*table, u"MS Shell Dlg", -11, FW_NORMAL, DEFAULT_CHARSET,
                                        VARIABLE_PITCH | FF_SWISS);
    // SetDCBrushColor and SetDCPenColor are not part of this layer, so the DC brush and pen keep
    // their initial colours for good: white and black.
    stock[DC_BRUSH] = StockBrush(*table, 0xFFFFFF, false);
    stock[DC_PEN] = StockPen(*table, PS_SOLID, 0x000000);
    stock[DEFAULT_PALETTE] = AddStock(*table, NewDefaultPalette());

    // The 1 × 1 monochrome bitmap that every new memory DC holds, shared by all of them.
    std::unique_ptr<BitmapObject> bitmap(new (std::nothrow) BitmapObject);
    if (bitmap != nullptr) {
        bitmap->ownedPixels.reset(static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t))));
        if (bitmap->ownedPixels != nullptr) {
            bitmap->width = 1;
            bitmap->height = 1;
            bitmap->bitsPerPixel = 1;
            bitmap->monochromeBitmap = true;
            bitmap->pixels = bitmap->ownedPixels.get();
            bitmap->stride = 1;
            table->stockBitmap = static_cast<HBITMAP>(AddStock(*table, std::move(bitmap)));
        }
    }
    return table;
}

// The table lives for the whole process and is never destroyed: hosts may still call GDI from
// their own static destructors, after this library's would have run. A stock object that could
// not be made at start-up is a null handle, as any failed creation.
Table& TheTable() {
    alignas(Table) static unsigned char storage[sizeof(Table)];
    static Table* const table = CreateTable(storage);
    return *table;
}

Slot* FindSlot(HGDIOBJ handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t index = (value & 0xFFFFFFFFu) - 1;
    const auto generation = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
    Table& table = TheTable();
    if (value == 0 || index >= table.slots.size()) return nullptr;
    Slot& slot = table.slots[index];
    if (slot.generation != generation || slot.object == nullptr) return nullptr;
    return &slot;
}

template <typename Record>
Record* FindKind(HGDIOBJ handle, ObjectKind kind) {
    GdiObject* object = FindObject(handle);
    if (object == nullptr || object->kind != kind) return nullptr;
    return static_cast<Record*>(object);
}

}  // namespace

std::unique_lock<std::mutex> LockTable() { return std::unique_lock<std::mutex>(TheTable().mutex); }

GdiObject* FindObject(HGDIOBJ handle) {
    Slot* slot = FindSlot(handle);
    return slot == nullptr ? nullptr : slot->object.get();
}

DeviceContextObject* FindDeviceContext(HDC dc) {
    GdiObject* object = FindObject(dc);
    if (object == nullptr || (object->kind != ObjectKind::DeviceContext &&
                              object->kind != ObjectKind::MemoryDeviceContext)) {
        return nullptr;
    }
    return static_cast<DeviceContextObject*>(object);
}

BitmapObject* FindBitmap(HGDIOBJ handle) {
    return FindKind<BitmapObject>(handle, ObjectKind::Bitmap);
}
PenObject* FindPen(HGDIOBJ handle) { return FindKind<PenObject>(handle, ObjectKind::Pen); }
BrushObject* FindBrush(HGDIOBJ handle) { return FindKind<BrushObject>(handle, ObjectKind::Brush); }
RegionObject* FindRegion(HGDIOBJ handle) {
    return FindKind<RegionObject>(handle, ObjectKind::Region);
}
FontObject* FindFont(HGDIOBJ handle) { return FindKind<FontObject>(handle, ObjectKind::Font); }
PaletteObject* FindPalette(HGDIOBJ handle) {
    return FindKind<PaletteObject>(handle, ObjectKind::Palette);
}

const PaletteObject* SelectedPalette(const DeviceContextObject& dc) {
    if (const PaletteObject* selected = FindPalette(dc.palette)) return selected;
    return FindPalette(StockObject(DEFAULT_PALETTE));
}

HGDIOBJ AddObject(std::unique_ptr<GdiObject> object) {
    return AddObjectTo(TheTable(), std::move(object));
}

std::unique_ptr<GdiObject> RemoveObject(HGDIOBJ handle) {
    Slot* slot = FindSlot(handle);
    if (slot == nullptr) return nullptr;
    Table& table = TheTable();
    if (!slot->object->stock) --table.liveCounts[CountIndex(slot->object->kind)];
    std::unique_ptr<GdiObject> removed = std::move(slot->object);
    if (++slot->generation == 0) slot->generation = 1;
    // Room for the index was reserved when the slot was made.
    table.freeSlots.push_back(static_cast<uint32_t>(slot - table.slots.data()));
    return removed;
}

HGDIOBJ StockObject(int index) {
    if (index < 0 || index >= kStockIndexCount) return nullptr;
    return TheTable().stock[static_cast<size_t>(index)];
}

HBITMAP StockBitmap() { return TheTable().stockBitmap; }

UINT LiveObjectCount(ObjectKind kind) { return TheTable().liveCounts[CountIndex(kind)]; }

void BitmapObject::Clear() const {
    if (!stale) return;
    std::memset(ownedPixels.get(), 0, ownedPixels.get_deleter().words * sizeof(uint32_t));
    stale = false;
}

Surface BitmapObject::surface() const {
    Clear();
    Surface result;
    result.pixels = pixels;
    result.width = width;
    result.height = height;
    // A row holds at most 2^28 pixels of 32 bits: its stride in words fits in an int.
    result.stride = static_cast<int>(stride);
    result.monochrome = monochrome();
    result.format = format.get();
    return result;
}

Surface TargetSurface(const DeviceContextObject& dc) {
    if (dc.screen || dc.bitmapRecord == nullptr) return Surface{};
    return dc.bitmapRecord->surface();
}

Rect DrawingClip(const DeviceContextObject& dc, const Surface& surface) {
    return dc.hasClip ? Intersect(surface.bounds(), dc.clip) : surface.bounds();
}

Rect VisibleArea(const DeviceContextObject& dc) {
    // From the bitmap's size: asking where a DC can draw reaches no pixel.
    Rect bounds{0, 0, kScreenWidth, kScreenHeight};
    if (!dc.screen) {
        const BitmapObject* bitmap = dc.bitmapRecord;
        bounds = bitmap == nullptr ? Rect{} : Rect{0, 0, bitmap->width, bitmap->height};
    }
    return dc.hasClip ? Intersect(bounds, dc.clip) : bounds;
}

}  // namespace pvw::gdi
