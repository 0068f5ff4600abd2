// The raster core. Every operation clips once, in 64-bit arithmetic, and then runs a plain loop
// over scanlines; nothing here allocates.
#include "raster.h"

#include <algorithm>
#include <cstring>

namespace pvw::gdi {

namespace {

// The block [x, x + width) × [y, y + height) of 64-bit coordinates, as a clipped 32-bit Rect. The
// bounding rectangle is always within int range, so the result is too.
Rect ClipBlock(int64_t x, int64_t y, int64_t width, int64_t height, const Rect& bounds) {
    const int64_t left = std::max<int64_t>(x, bounds.left);
    const int64_t top = std::max<int64_t>(y, bounds.top);
    const int64_t right = std::min<int64_t>(x + width, bounds.right);
    const int64_t bottom = std::min<int64_t>(y + height, bounds.bottom);
    if (right <= left || bottom <= top) return Rect{};
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                static_cast<int>(bottom)};
}

// Where a block transfer lands once clipped to the destination clip, the destination surface and
// the source surface: the destination rectangle and the source origin that matches its corner.
struct ClippedTransfer {
    Rect target;
    int sourceLeft = 0;
    int sourceTop = 0;
};

bool ClipTransfer(const Surface& destination, const Rect& clip, int x, int y, int width, int height,
                  const Surface& source, int sourceX, int sourceY, ClippedTransfer& result) {
    if (width <= 0 || height <= 0 || destination.pixels == nullptr || source.pixels == nullptr) {
        return false;
    }
    const Rect destinationBounds = Intersect(clip, destination.bounds());
    // The source surface, moved to destination coordinates, limits the block as well.
    const int64_t offsetX = static_cast<int64_t>(x) - sourceX;
    const int64_t offsetY = static_cast<int64_t>(y) - sourceY;
    Rect target = ClipBlock(x, y, width, height, destinationBounds);
    if (target.empty()) return false;
    target = ClipBlock(offsetX, offsetY, source.width, source.height, target);
    if (target.empty()) return false;
    result.target = target;
    result.sourceLeft = static_cast<int>(target.left - offsetX);
    result.sourceTop = static_cast<int>(target.top - offsetY);
    return true;
}

// round(value / 255) for value in [0, 255 * 255], on two 8-bit channels packed 16 bits apart.
inline uint32_t DivideBy255Packed(uint32_t value) {
    value += 0x00800080u;
    return ((value + ((value >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
    Rect result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (result.empty()) return Rect{};
    return result;
}

uint32_t StorablePixel(const Surface& surface, uint32_t pixel) {
    pixel &= 0x00FFFFFFu;
    if (!surface.monochrome) return pixel;
    // The nearer of black and white, as GDI realizes a colour on a monochrome bitmap.
    const uint32_t sum = ((pixel >> 16) & 0xFFu) + ((pixel >> 8) & 0xFFu) + (pixel & 0xFFu);
    return sum > 382 ? 0x00FFFFFFu : 0u;
}

void FillRect(const Surface& surface, const Rect& clip, const Rect& rect, uint32_t pixel) {
    if (surface.pixels == nullptr) return;
    const Rect area = Intersect(Intersect(rect, clip), surface.bounds());
    if (area.empty()) return;
    const uint32_t value = StorablePixel(surface, pixel);
    for (int y = area.top; y < area.bottom; ++y) {
        std::fill(surface.row(y) + area.left, surface.row(y) + area.right, value);
    }
}

void CopyBlock(const Surface& destination, const Rect& clip, int x, int y, int width, int height,
               const Surface& source, int sourceX, int sourceY) {
    ClippedTransfer transfer;
    if (!ClipTransfer(destination, clip, x, y, width, height, source, sourceX, sourceY, transfer)) {
        return;
    }
    const Rect& target = transfer.target;
    const size_t bytes = static_cast<size_t>(target.right - target.left) * sizeof(uint32_t);
    const int rows = target.bottom - target.top;
    // When source and destination share memory (the same bitmap), rows run last to first if the
    // block moves in the direction of the stride, so that no source row is overwritten before it
    // is read; memmove handles overlap within a row.
    const auto destinationStart = reinterpret_cast<uintptr_t>(destination.row(target.top));
    const auto sourceStart = reinterpret_cast<uintptr_t>(source.row(transfer.sourceTop));
    const bool backwards =
        destination.stride >= 0 ? destinationStart > sourceStart : destinationStart < sourceStart;
    for (int i = 0; i < rows; ++i) {
        const int row = backwards ? rows - 1 - i : i;
        std::memmove(destination.row(target.top + row) + target.left,
                     source.row(transfer.sourceTop + row) + transfer.sourceLeft, bytes);
    }
}

void CopyMonochromeToColor(const Surface& destination, const Rect& clip, int x, int y, int width,
                           int height, const Surface& source, int sourceX, int sourceY,
                           uint32_t black, uint32_t white) {
    ClippedTransfer transfer;
    if (!ClipTransfer(destination, clip, x, y, width, height, source, sourceX, sourceY, transfer)) {
        return;
    }
    black = StorablePixel(destination, black);
    white = StorablePixel(destination, white);
    const Rect& target = transfer.target;
    const int columns = target.right - target.left;
    for (int row = 0; row < target.bottom - target.top; ++row) {
        uint32_t* out = destination.row(target.top + row) + target.left;
        const uint32_t* in = source.row(transfer.sourceTop + row) + transfer.sourceLeft;
        for (int column = 0; column < columns; ++column) {
            out[column] = (in[column] & 0x00FFFFFFu) != 0 ? white : black;
        }
    }
}

void CopyColorToMonochrome(const Surface& destination, const Rect& clip, int x, int y, int width,
                           int height, const Surface& source, int sourceX, int sourceY,
                           uint32_t background) {
    ClippedTransfer transfer;
    if (!ClipTransfer(destination, clip, x, y, width, height, source, sourceX, sourceY, transfer)) {
        return;
    }
    background &= 0x00FFFFFFu;
    const Rect& target = transfer.target;
    const int columns = target.right - target.left;
    for (int row = 0; row < target.bottom - target.top; ++row) {
        uint32_t* out = destination.row(target.top + row) + target.left;
        const uint32_t* in = source.row(transfer.sourceTop + row) + transfer.sourceLeft;
        for (int column = 0; column < columns; ++column) {
            out[column] = (in[column] & 0x00FFFFFFu) == background ? 0x00FFFFFFu : 0u;
        }
    }
}

void BlendCoverage(const Surface& surface, const Rect& clip, int x, int y, const uint8_t* mask,
                   int maskWidth, int maskHeight, ptrdiff_t pitch, uint32_t pixel) {
    if (surface.pixels == nullptr || mask == nullptr) return;
    const Rect area = ClipBlock(x, y, maskWidth, maskHeight, Intersect(clip, surface.bounds()));
    if (area.empty()) return;
    const uint32_t source = StorablePixel(surface, pixel);
    const uint32_t sourceRedBlue = source & 0x00FF00FFu;
    const uint32_t sourceGreen = (source >> 8) & 0xFFu;
    const int columns = area.right - area.left;
    for (int row = area.top; row < area.bottom; ++row) {
        const uint8_t* coverage = mask + static_cast<ptrdiff_t>(row - y) * pitch + (area.left - x);
        uint32_t* out = surface.row(row) + area.left;
        for (int column = 0; column < columns; ++column) {
            const uint32_t alpha = coverage[column];
            if (alpha == 0) continue;
            if (alpha == 255) {
                out[column] = source;
                continue;
            }
            // dst + (src − dst)·a/255 = (dst·(255 − a) + src·a) / 255, rounded to nearest; red and
            // blue travel together in one word, each product stays below 2^16.
            const uint32_t destination = out[column];
            const uint32_t inverse = 255 - alpha;
            const uint32_t redBlue =
                DivideBy255Packed((destination & 0x00FF00FFu) * inverse + sourceRedBlue * alpha);
            const uint32_t green =
                DivideBy255Packed(((destination >> 8) & 0xFFu) * inverse + sourceGreen * alpha);
            uint32_t blended = redBlue | (green << 8);
            if (surface.monochrome) blended = StorablePixel(surface, blended);
            out[column] = blended;
        }
    }
}

}  // namespace pvw::gdi
