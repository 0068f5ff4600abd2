// Logical palettes as far as a memory DC needs them: every DC holds the default palette until
// another is selected. Nothing on this layer has a hardware palette, so realizing one maps nothing
// and pixels keep their own colours; the palette gives the colours of palette indices.
#include <new>

#include "gdi_objects.h"

using namespace pvw::gdi;

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
    if (palette == nullptr) return nullptr;
    std::unique_ptr<PaletteObject> record(new (std::nothrow) PaletteObject);
    if (record == nullptr) return nullptr;
    const int count = palette->palNumEntries;
    record->entries.reset(new (std::nothrow) uint32_t[static_cast<size_t>(count) + 1]);
    if (record->entries == nullptr) return nullptr;
    record->count = count;
    for (int i = 0; i < count; ++i) {
        const PALETTEENTRY& entry = palette->palPalEntry[i];
        record->entries[static_cast<size_t>(i)] = (static_cast<uint32_t>(entry.peFlags) << 24) |
                                                  (static_cast<uint32_t>(entry.peRed) << 16) |
                                                  (static_cast<uint32_t>(entry.peGreen) << 8) |
                                                  entry.peBlue;
    }
    auto lock = LockTable();
    return static_cast<HPALETTE>(AddObject(std::move(record)));
}

// Returns the palette the DC held, or null for a bad DC or palette. A palette may be selected into
// several DCs at once; background (whether it is realized as a background palette) changes nothing
// without a hardware palette.
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL background) {
    (void)background;
    auto lock = LockTable();
    DeviceContextObject* record = FindDeviceContext(dc);
    if (record == nullptr || FindPalette(palette) == nullptr) return nullptr;
    const HPALETTE previous = FindPalette(record->palette) != nullptr
                                  ? record->palette
                                  : static_cast<HPALETTE>(StockObject(DEFAULT_PALETTE));
    record->palette = palette;
    return previous;
}

// No entry of a logical palette is mapped into a system palette: there is none.
UINT WINAPI RealizePalette(HDC dc) {
    auto lock = LockTable();
    return FindDeviceContext(dc) != nullptr ? 0 : GDI_ERROR;
}

// With no buffer, the number of entries; otherwise the entries copied from start on, at most
// count of them.
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
    auto lock = LockTable();
    const PaletteObject* record = FindPalette(palette);
    if (record == nullptr) return 0;
    const auto total = static_cast<UINT>(record->count);
    if (entries == nullptr) return total;
    if (start >= total) return 0;
    const UINT copied = count < total - start ? count : total - start;
    for (UINT i = 0; i < copied; ++i) {
        const uint32_t colour = record->entries[start + i];
        entries[i] = PALETTEENTRY{static_cast<BYTE>(colour >> 16), static_cast<BYTE>(colour >> 8),
                                  static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 24)};
    }
    return copied;
}

// The entry nearest the colour by squared distance in RGB, the lowest index among equals.
UINT WINAPI GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    auto lock = LockTable();
    const PaletteObject* record = FindPalette(palette);
    if (record == nullptr || record->count == 0) return CLR_INVALID;
    return NearestEntry(record->entries.get(), record->count, PixelFromColor(color));
}
