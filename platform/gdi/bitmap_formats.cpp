// Device-dependent bitmap depths, the default colour tables and GetDIBits' image formats.
#include "bitmap_formats.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pvw::gdi {
namespace {

// 0x00RRGGBB words.
constexpr uint32_t kBlack = 0x000000u;
constexpr uint32_t kWhite = 0xFFFFFFu;

// The sixteen colours of the 4-bit table: black, six dark colours, grey, light grey, six bright
// colours and white.
constexpr uint32_t kSixteen[16] = {
    0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u, 0x008080u, 0x808080u,
    0xC0C0C0u, 0xFF0000u, 0x00FF00u, 0xFFFF00u, 0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu,
};

// The twenty static colours of the system palette: ten at the start of the 8-bit table, ten at
// its end.
constexpr uint32_t kStaticFirst[10] = {
    0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u,
    0x800080u, 0x008080u, 0xC0C0C0u, 0xC0DCC0u, 0xA6CAF0u,
};
constexpr uint32_t kStaticLast[10] = {
    0xFFFBF0u, 0xA0A0A4u, 0x808080u, 0xFF0000u, 0x00FF00u,
    0xFFFF00u, 0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu,
};

// The default table of a depth of 1, 4 or 8 bits. Between the static colours the 8-bit table runs
// through red in eight steps of 0x20, then green in eight, then blue in four steps of 0x40.
void FillDefaultTable(PixelFormat& format) {
    switch (format.bitsPerPixel) {
        case 1:
            format.paletteSize = 2;
            format.palette[0] = kBlack;
            format.palette[1] = kWhite;
            return;
        case 4:
            format.paletteSize = 16;
            std::memcpy(format.palette, kSixteen, sizeof kSixteen);
            return;
        default:
            format.paletteSize = 256;
            for (uint32_t i = 0; i < 256; ++i) {
                format.palette[i] = ((i & 7u) << 21) | (((i >> 3) & 7u) << 13) | ((i >> 6) << 6);
            }
            std::memcpy(format.palette, kStaticFirst, sizeof kStaticFirst);
            std::memcpy(format.palette + 246, kStaticLast, sizeof kStaticLast);
            return;
    }
}

}  // namespace

int DeviceBitmapDepth(UINT bitsPerPixel) {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        if (bitsPerPixel != 0 && bitsPerPixel <= static_cast<UINT>(depth)) return depth;
    }
    return 0;
}

size_t DeviceRowBytes(int width, int bitsPerPixel) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 15) / 16 * 2;
}

std::unique_ptr<PixelFormat> DeviceBitmapFormat(int bitsPerPixel) {
    std::unique_ptr<PixelFormat> format(new (std::nothrow) PixelFormat);
    if (format == nullptr) return nullptr;
    format->bitsPerPixel = bitsPerPixel;
    if (bitsPerPixel <= 8) {
        FillDefaultTable(*format);
    } else if (bitsPerPixel == 16) {
        format->SetMasks(0x7C00u, 0x03E0u, 0x001Fu);
    }
    return format;
}

bool ImageFormat(const BITMAPINFO& info, const BitmapObject& bitmap, const PaletteObject* palette,
                 PixelFormat& format) {
    const BITMAPINFOHEADER& header = info.bmiHeader;
    const int bits = header.biBitCount;
    format = PixelFormat{};
    format.bitsPerPixel = bits;
    switch (bits) {
        case 1:
        case 4:
        case 8:
            if (header.biCompression != BI_RGB) return false;
            if (palette != nullptr) {
                format.paletteSize = std::min(palette->count, 1 << bits);
                for (int i = 0; i < format.paletteSize; ++i) {
                    format.palette[i] = palette->entries[static_cast<size_t>(i)] & 0x00FFFFFFu;
                }
            } else if (bitmap.format != nullptr && bitmap.format->bitsPerPixel == bits) {
                // A bitmap of the depth keeps its own table: its values are copied as they are.
                format.paletteSize = bitmap.format->paletteSize;
                std::memcpy(format.palette, bitmap.format->palette,
                            sizeof(uint32_t) * static_cast<size_t>(format.paletteSize));
            } else {
                FillDefaultTable(format);
            }
            return true;
        case 24:
            return header.biCompression == BI_RGB;
        case 16:
        case 32: {
            if (header.biCompression == BI_RGB) {
                if (bits == 16) format.SetMasks(0x7C00u, 0x03E0u, 0x001Fu);
                return true;
            }
            if (header.biCompression != BI_BITFIELDS) return false;
            DWORD masks[3];
            std::memcpy(masks, reinterpret_cast<const uint8_t*>(&info) + sizeof(BITMAPINFOHEADER),
                        sizeof masks);
            if (!format.SetMasks(masks[0], masks[1], masks[2])) {
                if (bits == 16) {
                    format.SetMasks(0x7C00u, 0x03E0u, 0x001Fu);
                } else {
                    format.SetMasks(0x00FF0000u, 0x0000FF00u, 0x000000FFu);
                }
            }
            return true;
        }
        default:
            return false;
    }
}

std::unique_ptr<PaletteObject> NewDefaultPalette() {
    std::unique_ptr<PaletteObject> palette(new (std::nothrow) PaletteObject);
    if (palette == nullptr) return nullptr;
    palette->entries.reset(new (std::nothrow) uint32_t[20]);
    if (palette->entries == nullptr) return nullptr;
    palette->count = 20;
    std::memcpy(palette->entries.get(), kStaticFirst, sizeof kStaticFirst);
    std::memcpy(palette->entries.get() + 10, kStaticLast, sizeof kStaticLast);
    return palette;
}

void WriteImageTable(BITMAPINFO& info, const PixelFormat& format, bool paletteIndices) {
    auto* after = reinterpret_cast<uint8_t*>(&info) + sizeof(BITMAPINFOHEADER);
    if (format.bitsPerPixel <= 8) {
        const int entries = 1 << format.bitsPerPixel;
        if (paletteIndices) {
            for (int i = 0; i < entries; ++i) {
                const auto index = static_cast<WORD>(i);
                std::memcpy(after + static_cast<ptrdiff_t>(i) * sizeof index, &index, sizeof index);
            }
            return;
        }
        // The entries beyond the table are zero in a PixelFormat: black.
        for (int i = 0; i < entries; ++i) {
            const uint32_t colour = format.palette[i];
            const RGBQUAD entry{static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8),
                                static_cast<BYTE>(colour >> 16), 0};
            std::memcpy(after + static_cast<ptrdiff_t>(i) * sizeof entry, &entry, sizeof entry);
        }
        return;
    }
    if (info.bmiHeader.biCompression == BI_BITFIELDS) {
        const DWORD masks[3] = {format.masks[0], format.masks[1], format.masks[2]};
        std::memcpy(after, masks, sizeof masks);
    }
}

}  // namespace pvw::gdi
