// The GDI object model of the platform layer: the typed handle table and the records behind the
// handles. The exported Windows functions validate their handles here and forward to the raster
// core (raster.h). Everything in this header is internal to the platform library.
#ifndef PVW_PLATFORM_GDI_OBJECTS_H
#define PVW_PLATFORM_GDI_OBJECTS_H

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "raster.h"

namespace pvw::text {
// A font realized for drawing: face, size, metrics and caches. Defined by the text layer; the GDI
// core only keeps it alive for the font object that realized it.
class RealizedFont;
}  // namespace pvw::text

namespace pvw::gdi {

// Values follow the OBJ_* constants, so GetObjectType can answer with the kind directly.
enum class ObjectKind : uint8_t {
    None = 0,
    Pen = OBJ_PEN,
    Brush = OBJ_BRUSH,
    DeviceContext = OBJ_DC,
    Font = OBJ_FONT,
    Bitmap = OBJ_BITMAP,
    Region = OBJ_REGION,
    Palette = OBJ_PAL,
    MemoryDeviceContext = OBJ_MEMDC,
};

struct GdiObject {
    explicit GdiObject(ObjectKind objectKind) : kind(objectKind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    ObjectKind kind;
    bool stock = false;  // stock objects are never deleted and are not counted as live
    // Device contexts that have this pen, brush or font selected; DeleteObject refuses while any
    // does. Bitmaps use BitmapObject::selectedInto instead (one DC at a time).
    int selectionCount = 0;
};

struct PenObject final : GdiObject {
    PenObject() : GdiObject(ObjectKind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct BrushObject final : GdiObject {
    BrushObject() : GdiObject(ObjectKind::Brush) {}
    bool hollow = false;
    COLORREF color = 0;
};

// A logical palette: its entries, 0xFFRRGGBB words with the entry's flags in the top byte (they
// matter only to a device with a hardware palette, which this layer has not).
struct PaletteObject final : GdiObject {
    PaletteObject() : GdiObject(ObjectKind::Palette) {}
    std::unique_ptr<uint32_t[]> entries;
    int count = 0;
};

// CreateRectRgn is the only way to make a region, so a region is one rectangle; an empty box is the
// empty region.
struct RegionObject final : GdiObject {
    RegionObject() : GdiObject(ObjectKind::Region) {}
    Rect box;
};

// Gives a block of pixel memory back: kept for the next bitmap of the same size, or freed.
void ReleasePixels(uint32_t* pixels, size_t words) noexcept;

struct FreePixels {
    size_t words = 0;  // the size of the block; 0 frees it outright
    void operator()(uint32_t* pixels) const { ReleasePixels(pixels, words); }
};
using PixelMemory = std::unique_ptr<uint32_t[], FreePixels>;

// A block of words for a bitmap, or null when the memory cannot be had. The block a deleted bitmap
// gave back is taken again by the next bitmap of its size: a host that makes and deletes a canvas
// for every paint then keeps its pages mapped instead of faulting in fresh zeroed pages each time.
// Such a block still holds what the last bitmap drew, and stale says so; a fresh block is zeroed.
// Takes no table lock; any thread may call it.
PixelMemory AllocatePixels(size_t words, bool& stale) noexcept;

// Pixels are 32-bit 0x00RRGGBB words (the byte order of a 32-bit DIB), except in DIB sections of
// other formats, whose rows are laid out as their PixelFormat says. A monochrome bitmap uses the
// 32-bit storage and holds only black and white.
struct BitmapObject final : GdiObject {
    BitmapObject() : GdiObject(ObjectKind::Bitmap) {}
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;       // 1 for monochrome bitmaps, a DIB section's own, 32 otherwise
    PixelMemory ownedPixels;     // the memory of every bitmap, DIB sections included
    uint32_t* pixels = nullptr;  // row 0 is the top row of the picture
    ptrdiff_t stride = 0;        // in 32-bit words; negative for a bottom-up DIB section
    void* dibBits = nullptr;     // what CreateDIBSection handed out (null for other bitmaps)
    size_t dibBytes = 0;
    bool topDownDib = false;
    // What the DIB section was made with: its compression (BI_RGB or BI_BITFIELDS), resolution and
    // important colours, which GetObjectW gives back.
    DWORD dibCompression = BI_RGB;
    LONG dibPelsPerMeter[2] = {0, 0};
    DWORD dibImportantColors = 0;
    // The layout of a DIB section that is not 32-bit 0x00RRGGBB words; null otherwise.
    std::unique_ptr<PixelFormat> format;
    HDC selectedInto = nullptr;  // a bitmap is selected into one DC at a time (stock ones excepted)

    // A monochrome device-dependent bitmap; a 1-bit DIB section has a colour table instead. Kept
    // as a flag, set where the bitmap is made: every drawing call on a DC asks for its surface.
    bool monochromeBitmap = false;

    // Its memory still holds what an earlier bitmap drew there: the bitmap reads as zero, and its
    // memory is zeroed the first time its pixels are reached (surface() or the BITMAP record of a
    // DIB section, which hands the memory out), unless a drawing call that overwrites every pixel
    // comes first (Overwrites).
    mutable bool stale = false;

    bool monochrome() const { return monochromeBitmap; }
    // Zeroes the memory of a stale bitmap.
    void Clear() const;
    // A drawing call is about to store every pixel of the bitmap: what its memory held before
    // never shows, and it need not be zeroed first. Only for surfaces of 32-bit words, whose
    // memory is all pixels (the rows of other formats have padding the drawing leaves alone).
    void Overwrites() const {
        if (format == nullptr) stale = false;
    }
    bool dibSection() const { return dibBits != nullptr; }
    // Bytes from one row of a DIB section to the next: rows are padded to 32 bits.
    size_t dibRowBytes() const {
        return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32 * 4;
    }
    Surface surface() const;
};

struct FontObject final : GdiObject {
    FontObject() : GdiObject(ObjectKind::Font) {}
    LOGFONTW request{};
    // Realized on first use by the text layer, then kept for the font's lifetime.
    std::shared_ptr<pvw::text::RealizedFont> realized;
};

struct DeviceContextObject final : GdiObject {
    explicit DeviceContextObject(bool isScreen)
        : GdiObject(isScreen ? ObjectKind::DeviceContext : ObjectKind::MemoryDeviceContext),
          screen(isScreen) {}
    bool screen;
    HBITMAP bitmap = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    // The records behind bitmap and font, kept with the handles: an object selected into a DC
    // cannot be deleted, so they stay valid while selected, and every drawing call finds its
    // surface and font without a second lookup.
    BitmapObject* bitmapRecord = nullptr;
    FontObject* fontRecord = nullptr;
    HPALETTE palette = nullptr;  // null: the default palette, selected into every DC
    COLORREF textColor = 0x000000;
    COLORREF backgroundColor = 0xFFFFFF;
    int backgroundMode = OPAQUE;
    UINT textAlign = TA_TOP | TA_LEFT;
    bool hasClip = false;
    Rect clip;  // in device coordinates, valid when hasClip
    // A logical point (x, y) is the device point (x − windowOrigin.x + viewportOrigin.x, ...).
    POINT viewportOrigin = {0, 0};
    POINT windowOrigin = {0, 0};
};

// Every table access happens under this lock. Hosts may call from several threads; the lock is
// uncontended in the normal single UI-thread case. Never held while calling back into user code.
std::unique_lock<std::mutex> LockTable();

// Lookups return null for a null handle, a handle of another kind, or a deleted one. The caller
// holds the table lock.
GdiObject* FindObject(HGDIOBJ handle);
DeviceContextObject* FindDeviceContext(HDC dc);  // memory and screen DCs
BitmapObject* FindBitmap(HGDIOBJ handle);
PenObject* FindPen(HGDIOBJ handle);
BrushObject* FindBrush(HGDIOBJ handle);
RegionObject* FindRegion(HGDIOBJ handle);
FontObject* FindFont(HGDIOBJ handle);
PaletteObject* FindPalette(HGDIOBJ handle);
// The palette selected into the DC: the default one unless another was selected and lives.
const PaletteObject* SelectedPalette(const DeviceContextObject& dc);

// Adds an object and returns its new handle, or null when the table cannot grow. Caller holds the
// lock.
HGDIOBJ AddObject(std::unique_ptr<GdiObject> object);
// Takes a live object out of the table; its handle becomes invalid for good. The caller holds the
// lock, has checked that the object may go (not stock, not selected), and lets the returned record
// die after releasing the lock, so that a font's realization is torn down outside it.
std::unique_ptr<GdiObject> RemoveObject(HGDIOBJ handle);

// Makes a copy of region the clip of dc (null removes the clip) and returns the region type:
// NULLREGION, SIMPLEREGION. Caller holds the lock.
int SelectClip(DeviceContextObject& dc, const RegionObject* region);

// The handle of a stock object by GetStockObject index, or null for an index without one. The
// 1 × 1 monochrome bitmap of new memory DCs has no index; StockBitmap gives it. Caller holds the
// lock.
HGDIOBJ StockObject(int index);
HBITMAP StockBitmap();

// Live objects of one kind, stock ones not counted; DeviceContext counts memory and screen DCs.
UINT LiveObjectCount(ObjectKind kind);

// The screen of this layer: there is no display, so its size is fixed. Drawing on a screen DC
// succeeds and changes no pixels.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kScreenBitsPerPixel = 32;

// The pixels a DC draws into: those of its selected bitmap; an empty surface for the screen DC.
Surface TargetSurface(const DeviceContextObject& dc);
// The rectangle every drawing call on the DC is clipped to: its clip region within its surface.
Rect DrawingClip(const DeviceContextObject& dc, const Surface& surface);
// What GetClipBox reports: the clip region within the DC's surface, or within the screen for a
// screen DC (which has an area but no pixels).
Rect VisibleArea(const DeviceContextObject& dc);

// The device coordinates of a logical point of the DC, in 64 bits: each origin may lie anywhere in
// the int range.
inline int64_t DeviceX(const DeviceContextObject& dc, int64_t x) {
    return x - dc.windowOrigin.x + dc.viewportOrigin.x;
}
inline int64_t DeviceY(const DeviceContextObject& dc, int64_t y) {
    return y - dc.windowOrigin.y + dc.viewportOrigin.y;
}

// COLORREF (0x00BBGGRR) to a pixel word (0x00RRGGBB), and back.
constexpr uint32_t PixelFromColor(COLORREF color) {
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
constexpr COLORREF ColorFromPixel(uint32_t pixel) {
    return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
}

}  // namespace pvw::gdi

#endif  // PVW_PLATFORM_GDI_OBJECTS_H
