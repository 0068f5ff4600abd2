// Bitmaps: compatible bitmaps, CreateBitmap, 32-bit DIB sections and reading pixels with GetDIBits.
#include <algorithm>
#include <cstring>
#include <new>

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

// A zeroed bitmap of the given size and depth, or null when its memory cannot be had.
std::unique_ptr<BitmapObject> NewBitmap(int width, int height, int bitsPerPixel) {
    if (!PixelCountAllowed(width, height)) return nullptr;
    std::unique_ptr<BitmapObject> bitmap(new (std::nothrow) BitmapObject);
    if (bitmap == nullptr) return nullptr;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    bitmap->ownedPixels.reset(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
    if (bitmap->ownedPixels == nullptr) return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->pixels = bitmap->ownedPixels.get();
    bitmap->stride = width;
    return bitmap;
}

HBITMAP AddBitmap(std::unique_ptr<BitmapObject> bitmap) {
    if (bitmap == nullptr) return nullptr;
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

// Fills a device-dependent bitmap from CreateBitmap's initial bits: monochrome rows are padded to
// 16 bits, most significant bit first, a set bit white; 32-bit rows are 0x00RRGGBB words.
void LoadBits(BitmapObject& bitmap, const uint8_t* bits) {
    if (bitmap.monochrome()) {
        const size_t rowBytes = (static_cast<size_t>(bitmap.width) + 15) / 16 * 2;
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
}  // namespace pvw::gdi

using namespace pvw::gdi;

static HBITMAP CreateCompatibleBitmapUntraced(HDC dc, int width, int height) {
    auto lock = LockTable();
    bool monochrome = false;
    if (dc != nullptr) {
        DeviceContextObject* record = FindDeviceContext(dc);
        if (record == nullptr) return nullptr;
        // Compatible with the bitmap the DC holds: a memory DC still holding its initial 1 × 1
        // bitmap makes monochrome bitmaps, as on Windows. The screen is 32 bits per pixel.
        if (!record->screen) {
            const BitmapObject* selected = FindBitmap(record->bitmap);
            monochrome = selected != nullptr && selected->monochrome();
        }
    }
    if (width < 0 || height < 0) return nullptr;
    // Windows documents this: a zero width or height gives the 1 × 1 monochrome stock bitmap.
    if (width == 0 || height == 0) return StockBitmap();
    return AddBitmap(NewBitmap(width, height, monochrome ? 1 : 32));
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits) {
    // This layer keeps two formats: monochrome and 32 bits per pixel.
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
    if (width < 0 || height < 0) return nullptr;
    auto lock = LockTable();
    if (width == 0 || height == 0) return StockBitmap();
    std::unique_ptr<BitmapObject> bitmap = NewBitmap(width, height, static_cast<int>(bitsPerPixel));
    if (bitmap == nullptr) return nullptr;
    if (bits != nullptr) LoadBits(*bitmap, static_cast<const uint8_t*>(bits));
    return AddBitmap(std::move(bitmap));
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset) {
    (void)offset;
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // 32-bit BI_RGB only, in private memory (no file-mapping sections).
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
        header.biBitCount != 32 || header.biCompression != BI_RGB || section != nullptr) {
        return nullptr;
    }
    const int64_t width = header.biWidth;
    const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight)
                                               : static_cast<int64_t>(header.biHeight);
    if (!PixelCountAllowed(width, height)) return nullptr;
    auto lock = LockTable();
    if (dc != nullptr && FindDeviceContext(dc) == nullptr) return nullptr;
    std::unique_ptr<BitmapObject> bitmap =
        NewBitmap(static_cast<int>(width), static_cast<int>(height), 32);
    if (bitmap == nullptr) return nullptr;
    // A positive height is a bottom-up DIB: the first row in memory is the bottom of the picture.
    bitmap->topDownDib = header.biHeight < 0;
    bitmap->dibBits = bitmap->ownedPixels.get();
    bitmap->dibBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!bitmap->topDownDib) {
        bitmap->pixels = bitmap->ownedPixels.get() + (height - 1) * width;
        bitmap->stride = -width;
    }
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
        // Describe the bitmap (bit count 0) or the size of the requested 32-bit image.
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
        if (header.biBitCount != 1 && header.biBitCount != 32) return 0;
        const int64_t width = header.biWidth;
        const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight)
                                                   : static_cast<int64_t>(header.biHeight);
        if (!PixelCountAllowed(width, height)) return 0;
        const int64_t rowBytes = (width * header.biBitCount + 31) / 32 * 4;
        header.biSizeImage = static_cast<DWORD>(rowBytes * height);
        return record->height;
    }

    // Pixels are delivered as 32-bit BI_RGB, top-down for a negative height, bottom-up otherwise.
    if (header.biBitCount != 32 || header.biCompression != BI_RGB || header.biPlanes != 1) {
        return 0;
    }
    const int64_t width = header.biWidth;
    const bool topDown = header.biHeight < 0;
    const int64_t height =
        topDown ? -static_cast<int64_t>(header.biHeight) : static_cast<int64_t>(header.biHeight);
    if (!PixelCountAllowed(width, height)) return 0;
    // Scan line s of the image is row s of the bitmap from the top (top-down) or from the bottom
    // (bottom-up); the buffer starts with scan line start.
    const int64_t first = start;
    const int64_t last = std::min<int64_t>({first + lines, height, record->height});
    if (last <= first) return 0;
    const int columns = static_cast<int>(std::min<int64_t>(width, record->width));
    auto* out = static_cast<uint8_t*>(bits);
    for (int64_t line = first; line < last; ++line) {
        const int64_t row = topDown ? line : record->height - 1 - line;
        const uint32_t* in = record->pixels + row * record->stride;
        uint8_t* target = out + (line - first) * width * 4;
        // The host's buffer need not be aligned for 32-bit words.
        for (int x = 0; x < columns; ++x) {
            const uint32_t pixel = in[x] & 0x00FFFFFFu;
            std::memcpy(target + static_cast<ptrdiff_t>(x) * 4, &pixel, sizeof pixel);
        }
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
