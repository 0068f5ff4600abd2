// Bitmaps: compatible bitmaps, CreateBitmap, DIB sections of every depth and reading pixels with
// GetDIBits.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "bitmap_formats.h"
#include "gdi_objects.h"
#include "trace/trace.h"

namespace pvw::gdi {
namespace {

// No bitmap has more than 2^28 pixels (1 GiB of 32-bit words): a request beyond that, such as
// 100000 × 100000, fails with NULL instead of asking the system for terabytes.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

bool PixelCountAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPixels / height;
}

// The block of pixel memory kept from the last bitmap deleted, for the next of its size. One block:
// a host paints into one canvas at a time, and a block of another size is more likely never asked
// for again than soon. Guarded by its own lock, since bitmaps die after the table lock is released.
struct KeptPixels {
    std::mutex mutex;
    uint32_t* pixels = nullptr;
    size_t words = 0;
};

KeptPixels& Kept() {
    // Never destroyed: bitmaps may be deleted during exit.
    static KeptPixels* const kept = new KeptPixels;
    return *kept;
}

// A bitmap of the given size and depth that reads as zero, or null when its memory cannot be had.
std::unique_ptr<BitmapObject> NewBitmap(int width, int height, int bitsPerPixel) {
    if (!PixelCountAllowed(width, height)) return nullptr;
    std::unique_ptr<BitmapObject> bitmap(new (std::nothrow) BitmapObject);
    if (bitmap == nullptr) return nullptr;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    bitmap->ownedPixels = AllocatePixels(count, bitmap->stale);
    if (bitmap->ownedPixels == nullptr) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->monochromeBitmap = bitsPerPixel == 1;
    bitmap->pixels = bitmap->ownedPixels.get();
    bitmap->stride = width;
    return bitmap;
}

// A DIB section that reads as zero, of the given size and format (null for 32-bit 0x00RRGGBB
// words): rows of bitsPerPixel bits padded to 32, the first row in memory the top of the picture
// when topDown.
std::unique_ptr<BitmapObject> NewDibSection(int width, int height, int bitsPerPixel, bool topDown,
                                            std::unique_ptr<PixelFormat> format) {
    if (!PixelCountAllowed(width, height)) return nullptr;
    std::unique_ptr<BitmapObject> bitmap(new (std::nothrow) BitmapObject);
    if (bitmap == nullptr) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    const size_t rowBytes = bitmap->dibRowBytes();
    const size_t words = rowBytes / 4 * static_cast<size_t>(height);
    bitmap->ownedPixels = AllocatePixels(words, bitmap->stale);
    if (bitmap->ownedPixels == nullptr) return nullptr;
    const auto stride = static_cast<ptrdiff_t>(rowBytes / 4);
    bitmap->format = std::move(format);
    bitmap->topDownDib = topDown;
    bitmap->dibBits = bitmap->ownedPixels.get();
    bitmap->dibBytes = rowBytes * static_cast<size_t>(height);
    // A bottom-up DIB: the first row in memory is the bottom of the picture.
    bitmap->pixels = bitmap->ownedPixels.get() + (topDown ? 0 : (height - 1) * stride);
    bitmap->stride = topDown ? stride : -stride;
    return bitmap;
}

// The layout a BITMAPINFO describes, or false for one GDI refuses. A 32-bit DIB of 0x00RRGGBB words
// (BI_RGB, or BI_BITFIELDS with those masks) needs no PixelFormat and leaves format null.
bool DibFormat(const BITMAPINFO& info, UINT usage, const PaletteObject* palette,
               std::unique_ptr<PixelFormat>& format) {
    const BITMAPINFOHEADER& header = info.bmiHeader;
    const int bits = header.biBitCount;
    const auto* afterHeader = reinterpret_cast<const uint8_t*>(&info) + header.biSize;
    if (header.biCompression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32) return false;
        // The three masks follow a BITMAPINFOHEADER; the larger headers hold them at the same
        // place, right after its fields.
        DWORD masks[3];
        std::memcpy(masks, reinterpret_cast<const uint8_t*>(&info) + sizeof(BITMAPINFOHEADER),
                    sizeof masks);
        std::unique_ptr<PixelFormat> fields(new (std::nothrow) PixelFormat);
        if (fields == nullptr) return false;
        fields->bitsPerPixel = bits;
        if (!fields->SetMasks(masks[0], masks[1], masks[2])) return false;
        if (bits == 32 && fields->SameLayout(PixelFormat{})) return true;
        format = std::move(fields);
        return true;
    }
    if (header.biCompression != BI_RGB) return false;
    switch (bits) {
        case 32:
            return true;
        case 24:
        case 16: {
            std::unique_ptr<PixelFormat> fields(new (std::nothrow) PixelFormat);
            if (fields == nullptr) return false;
            fields->bitsPerPixel = bits;
            // 16-bit BI_RGB is 5-5-5, the top bit unused.
            if (bits == 16) fields->SetMasks(0x7C00u, 0x03E0u, 0x001Fu);
            format = std::move(fields);
            return true;
        }
        case 1:
        case 4:
        case 8: {
            // DIB_PAL_COLORS tables are WORD indices into the palette of the DC given.
            if (usage == DIB_PAL_COLORS && palette == nullptr) return false;
            std::unique_ptr<PixelFormat> table(new (std::nothrow) PixelFormat);
            if (table == nullptr) return false;
            table->bitsPerPixel = bits;
            const int full = 1 << bits;
            // biClrUsed entries, 0 meaning all; more than the pixels can index are not read.
            table->paletteSize =
                header.biClrUsed == 0 || header.biClrUsed > static_cast<DWORD>(full)
                    ? full
                    : static_cast<int>(header.biClrUsed);
            for (int i = 0; i < table->paletteSize && usage == DIB_PAL_COLORS; ++i) {
                WORD index;
                std::memcpy(&index, afterHeader + static_cast<ptrdiff_t>(i) * sizeof index,
                            sizeof index);
                // An index beyond the palette reads as black.
                table->palette[i] =
                    index < palette->count ? palette->entries[index] & 0x00FFFFFFu : 0u;
            }
            for (int i = 0; i < table->paletteSize && usage == DIB_RGB_COLORS; ++i) {
                RGBQUAD entry;
                std::memcpy(&entry, afterHeader + static_cast<ptrdiff_t>(i) * sizeof entry,
                            sizeof entry);
                table->palette[i] = (static_cast<uint32_t>(entry.rgbRed) << 16) |
                                    (static_cast<uint32_t>(entry.rgbGreen) << 8) | entry.rgbBlue;
            }
            format = std::move(table);
            return true;
        }
        default:
            return false;
    }
}

HBITMAP AddBitmap(std::unique_ptr<BitmapObject> bitmap) {
    if (bitmap == nullptr) return nullptr;
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

// Fills a device-dependent bitmap from CreateBitmap's initial bits, rows padded to 16 bits:
// monochrome ones most significant bit first, a set bit white; 32-bit ones 0x00RRGGBB words; the
// others laid out as a DIB of their depth lays out a row.
void LoadBits(BitmapObject& bitmap, const uint8_t* bits) {
    const size_t rowBytes = DeviceRowBytes(bitmap.width, bitmap.bitsPerPixel);
    if (bitmap.format != nullptr) {
        for (int y = 0; y < bitmap.height; ++y) {
            std::memcpy(bitmap.pixels + static_cast<ptrdiff_t>(y) * bitmap.stride,
                        bits + rowBytes * static_cast<size_t>(y),
                        (static_cast<size_t>(bitmap.width) * bitmap.bitsPerPixel + 7) / 8);
        }
        return;
    }
    if (bitmap.monochrome()) {
        for (int y = 0; y < bitmap.height; ++y) {
            const uint8_t* in = bits + rowBytes * static_cast<size_t>(y);
            uint32_t* out = bitmap.pixels + static_cast<ptrdiff_t>(y) * bitmap.stride;
            for (int x = 0; x < bitmap.width; ++x) {
                const bool white = (in[x / 8] >> (7 - x % 8)) & 1;
                out[x] = white ? 0x00FFFFFFu : 0u;
            }
        }
        return;
    }
    for (int y = 0; y < bitmap.height; ++y) {
        uint32_t* out = bitmap.pixels + static_cast<ptrdiff_t>(y) * bitmap.stride;
        std::memcpy(out, bits + static_cast<size_t>(y) * bitmap.width * 4,
                    static_cast<size_t>(bitmap.width) * 4);
        for (int x = 0; x < bitmap.width; ++x) out[x] &= 0x00FFFFFFu;
    }
}

}  // namespace

PixelMemory AllocatePixels(size_t words, bool& stale) noexcept {
    KeptPixels& kept = Kept();
    uint32_t* reused = nullptr;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.pixels != nullptr && kept.words == words) {
            reused = std::exchange(kept.pixels, nullptr);
            kept.words = 0;
        }
    }
    stale = reused != nullptr;
    if (reused != nullptr) return PixelMemory(reused, FreePixels{words});
    // calloc: large blocks arrive as zeroed pages on demand, and a failed allocation is a null
    // pointer rather than an exception.
    return PixelMemory(static_cast<uint32_t*>(std::calloc(words, sizeof(uint32_t))),
                       FreePixels{words});
}

void ReleasePixels(uint32_t* pixels, size_t words) noexcept {
    if (pixels == nullptr) return;
    if (words == 0) {
        std::free(pixels);
        return;
    }
    KeptPixels& kept = Kept();
    uint32_t* displaced = pixels;
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        std::swap(displaced, kept.pixels);
        kept.words = words;
    }
    std::free(displaced);  // the block kept before, freed outside the lock
}

}  // namespace pvw::gdi

using namespace pvw::gdi;

static HBITMAP CreateCompatibleBitmapUntraced(HDC dc, int width, int height) {
    auto lock = LockTable();
    const BitmapObject* selected = nullptr;
    if (dc != nullptr) {
        DeviceContextObject* record = FindDeviceContext(dc);
        if (record == nullptr) return nullptr;
        // Compatible with the bitmap the DC holds: a memory DC still holding its initial 1 × 1
        // bitmap makes monochrome bitmaps, as on Windows. The screen is 32 bits per pixel.
        if (!record->screen) selected = FindBitmap(record->bitmap);
    }
    if (width < 0 || height < 0) return nullptr;
    // Windows documents this: a zero width or height gives the 1 × 1 monochrome stock bitmap.
    if (width == 0 || height == 0) return StockBitmap();
    if (selected != nullptr && selected->dibSection()) {
        // Windows documents that a DC holding a DIB section makes DIB sections, of its format:
        // what is drawn into the new bitmap looks as it will once copied to the DC's own.
        std::unique_ptr<PixelFormat> format;
        if (selected->format != nullptr) {
            format.reset(new (std::nothrow) PixelFormat(*selected->format));
            if (format == nullptr) return nullptr;
        }
        std::unique_ptr<BitmapObject> bitmap = NewDibSection(
            width, height, selected->bitsPerPixel, selected->topDownDib, std::move(format));
        if (bitmap == nullptr) return nullptr;
        bitmap->dibCompression = selected->dibCompression;
        return AddBitmap(std::move(bitmap));
    }
    const bool monochrome = selected != nullptr && selected->monochrome();
    return AddBitmap(NewBitmap(width, height, monochrome ? 1 : 32));
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits) {
    const int depth = DeviceBitmapDepth(bitsPerPixel);
    if (planes != 1 || depth == 0) return nullptr;
    if (width < 0 || height < 0) return nullptr;
    auto lock = LockTable();
    if (width == 0 || height == 0) return StockBitmap();
    std::unique_ptr<BitmapObject> bitmap;
    if (depth == 1 || depth == 32) {
        bitmap = NewBitmap(width, height, depth);
    } else {
        // The other depths keep their rows as a DIB section of the depth would, and hand out no
        // memory: they are device-dependent all the same.
        std::unique_ptr<PixelFormat> format = DeviceBitmapFormat(depth);
        if (format == nullptr) return nullptr;
        bitmap = NewDibSection(width, height, depth, true, std::move(format));
        if (bitmap != nullptr) {
            bitmap->dibBits = nullptr;
            bitmap->dibBytes = 0;
        }
    }
    if (bitmap == nullptr) return nullptr;
    if (bits != nullptr) {
        bitmap->Clear();  // the rows' padding is not loaded
        LoadBits(*bitmap, static_cast<const uint8_t*>(bits));
    }
    return AddBitmap(std::move(bitmap));
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset) {
    (void)offset;
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // A BITMAPINFOHEADER or a larger header, in private memory (no file-mapping sections).
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || section != nullptr) {
        return nullptr;
    }
    const int64_t width = header.biWidth;
    const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight)
                                               : static_cast<int64_t>(header.biHeight);
    if (!PixelCountAllowed(width, height)) return nullptr;
    auto lock = LockTable();
    const DeviceContextObject* record = FindDeviceContext(dc);
    if (dc != nullptr && record == nullptr) return nullptr;
    std::unique_ptr<PixelFormat> format;
    if (!DibFormat(*info, usage, record != nullptr ? SelectedPalette(*record) : nullptr, format)) {
        return nullptr;
    }
    // A negative height is a top-down DIB: the first row in memory is the top of the picture.
    std::unique_ptr<BitmapObject> bitmap =
        NewDibSection(static_cast<int>(width), static_cast<int>(height), header.biBitCount,
                      header.biHeight < 0, std::move(format));
    if (bitmap == nullptr) return nullptr;
    bitmap->dibCompression = header.biCompression;
    bitmap->dibPelsPerMeter[0] = header.biXPelsPerMeter;
    bitmap->dibPelsPerMeter[1] = header.biYPelsPerMeter;
    bitmap->dibImportantColors = header.biClrImportant;
    // The memory goes to the caller now, to read as it likes: zero, as Windows documents.
    bitmap->Clear();
    void* memory = bitmap->dibBits;
    HBITMAP handle = AddBitmap(std::move(bitmap));
    if (handle != nullptr && bits != nullptr) *bits = memory;
    return handle;
}

int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
                     UINT usage) {
    if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return 0;
    auto lock = LockTable();
    // Windows says the bitmap should not be selected into a DC here; hosts do it anyway and
    // Windows copes, so a selected bitmap is read like any other.
    const BitmapObject* record = FindBitmap(bitmap);
    if (FindDeviceContext(dc) == nullptr || record == nullptr) return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;

    if (bits == nullptr) {
        // Describe the bitmap (bit count 0) or the size of the requested image, at any depth a
        // DIB has (pixels themselves are delivered as 32-bit ones only).
        if (header.biBitCount == 0) {
            header.biWidth = record->width;
            header.biHeight = record->height;
            header.biPlanes = 1;
            header.biBitCount = static_cast<WORD>(record->bitsPerPixel);
            header.biCompression = BI_RGB;
            header.biXPelsPerMeter = 0;
            header.biYPelsPerMeter = 0;
            header.biClrUsed = 0;
            header.biClrImportant = 0;
        }
        switch (header.biBitCount) {
            case 1:
            case 4:
            case 8:
            case 16:
            case 24:
            case 32:
                break;
            default:
                return 0;
        }
        const int64_t width = header.biWidth;
        const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight)
                                                   : static_cast<int64_t>(header.biHeight);
        if (!PixelCountAllowed(width, height)) return 0;
        const int64_t rowBytes = (width * header.biBitCount + 31) / 32 * 4;
        header.biSizeImage = static_cast<DWORD>(rowBytes * height);
        return record->height;
    }

    // Pixels are delivered in the format the header asks for, top-down for a negative height,
    // bottom-up otherwise.
    // With DIB_PAL_COLORS the pixels of 1, 4 and 8 bits index the DC's palette.
    const PaletteObject* palette =
        usage == DIB_PAL_COLORS ? SelectedPalette(*FindDeviceContext(dc)) : nullptr;
    PixelFormat format;
    if (header.biPlanes != 1 || !ImageFormat(*info, *record, palette, format)) return 0;
    const int64_t width = header.biWidth;
    const bool topDown = header.biHeight < 0;
    const int64_t height =
        topDown ? -static_cast<int64_t>(header.biHeight) : static_cast<int64_t>(header.biHeight);
    if (!PixelCountAllowed(width, height)) return 0;
    const int64_t rowBytes = (width * format.bitsPerPixel + 31) / 32 * 4;
    header.biSizeImage = static_cast<DWORD>(rowBytes * height);
    header.biClrUsed = 0;
    WriteImageTable(*info, format, palette != nullptr);
    // Scan line s of the image is row s of the bitmap from the top (top-down) or from the bottom
    // (bottom-up); the buffer starts with scan line start.
    const int64_t first = start;
    const int64_t last = std::min<int64_t>({first + lines, height, record->height});
    if (last <= first) return 0;
    const int columns = static_cast<int>(std::min<int64_t>(width, record->width));
    auto* out = static_cast<uint8_t*>(bits);
    const Surface surface = record->surface();
    for (int64_t line = first; line < last; ++line) {
        const auto row = static_cast<int>(topDown ? line : record->height - 1 - line);
        uint8_t* target = out + (line - first) * rowBytes;
        // The padding of a row, and the pixels beyond a narrower bitmap, are zero.
        std::memset(target, 0, static_cast<size_t>(rowBytes));
        ReadRowAs(surface, row, columns, format, target);
    }
    return static_cast<int>(last - first);
}

BOOL WINAPI GdiFlush(void) {
    // Drawing is never batched on this layer: every call has finished when it returns.
    return TRUE;
}

// Traced entry: one relaxed load while no test records calls or injects failures.
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!pvw::trace::Engaged()) return CreateCompatibleBitmapUntraced(dc, width, height);
    pvw::trace::Call call("CreateCompatibleBitmap");
    const HBITMAP bitmap =
        call.injected() ? nullptr : CreateCompatibleBitmapUntraced(dc, width, height);
    call.Add("(%s, %d, %d) -> %s", call.Handle(dc).c_str(), width, height,
             call.Handle(bitmap).c_str());
    return bitmap;
}
