// The raster core. Every operation clips once, in 64-bit arithmetic, and then runs a plain loop
// over scanlines; nothing here allocates.
#include "raster.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Writes map(source pixel) to each pixel of a clipped transfer, row by row.
template <typename PixelMap>
void MapTransfer(const Surface& destination, const Surface& source, const ClippedTransfer& transfer,
                 PixelMap map) {
    const Rect& target = transfer.target;
    const int columns = target.right - target.left;
    for (int row = 0; row < target.bottom - target.top; ++row) {
        uint32_t* out = destination.row(target.top + row) + target.left;
        const uint32_t* in = source.row(transfer.sourceTop + row) + transfer.sourceLeft;
        for (int column = 0; column < columns; ++column) out[column] = map(in[column]);
    }
}

// round(value / 255) for value in [0, 255 * 255], on two 8-bit channels packed 16 bits apart.
inline uint32_t DivideBy255Packed(uint32_t value) {
    value += 0x00800080u;
    return ((value + ((value >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// dst + (src − dst)·a/255 = (dst·(255 − a) + src·a) / 255 per channel, rounded to nearest; red and
// blue travel together in one word, each sum stays below 2^16. Exact for a = 0 and a = 255 too.
inline uint32_t BlendPixel(uint32_t destination, uint32_t source, uint32_t alpha) {
    const uint32_t inverse = 255 - alpha;
    const uint32_t redBlue =
        DivideBy255Packed((destination & 0x00FF00FFu) * inverse + (source & 0x00FF00FFu) * alpha);
    const uint32_t green =
        DivideBy255Packed(((destination >> 8) & 0xFFu) * inverse + ((source >> 8) & 0xFFu) * alpha);
    return redBlue | (green << 8);
}

// One row of the colour blend. Glyph masks are mostly empty or full, so runs of four such pixels
// are skipped or stored outright; the others are blended four at a time in 16-bit lanes with the
// same rounding as BlendPixel.
void BlendRow(uint32_t* out, const uint8_t* coverage, int count, uint32_t source) {
    int column = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i sourceWide = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(source)), zero);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i sourceFour = _mm_set1_epi32(static_cast<int>(source));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    for (; column + 4 <= count; column += 4) {
        uint32_t four;
        std::memcpy(&four, coverage + column, sizeof four);
        if (four == 0) continue;
        if (four == 0xFFFFFFFFu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column), sourceFour);
            continue;
        }
        // Each pixel's coverage in all four of its bytes, then widened to 16 bits.
        __m128i alpha = _mm_cvtsi32_si128(static_cast<int>(four));
        alpha = _mm_unpacklo_epi8(alpha, alpha);
        alpha = _mm_unpacklo_epi16(alpha, alpha);
        const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + column));
        __m128i halves[2];
        for (int part = 0; part < 2; ++part) {
            const __m128i a =
                part == 0 ? _mm_unpacklo_epi8(alpha, zero) : _mm_unpackhi_epi8(alpha, zero);
            const __m128i d = part == 0 ? _mm_unpacklo_epi8(destination, zero)
                                        : _mm_unpackhi_epi8(destination, zero);
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, a)),
                                      _mm_mullo_epi16(sourceWide, a));
            t = _mm_add_epi16(t, half);
            halves[part] = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        }
        // Blended pixels are pixel words (unused byte 0); pixels without coverage stay exactly
        // as they were, unused byte included (the arithmetic gives them back unchanged).
        const __m128i keep = _mm_or_si128(colourMask, _mm_cmpeq_epi32(alpha, zero));
        const __m128i blended = _mm_and_si128(_mm_packus_epi16(halves[0], halves[1]), keep);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column), blended);
    }
#endif
    for (; column < count; ++column) {
        const uint32_t alpha = coverage[column];
        if (alpha == 0) continue;
        out[column] = alpha == 255 ? source : BlendPixel(out[column], source, alpha);
    }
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
    MapTransfer(destination, source, transfer, [black, white](uint32_t pixel) {
        return (pixel & 0x00FFFFFFu) != 0 ? white : black;
    });
}

void CopyColorToMonochrome(const Surface& destination, const Rect& clip, int x, int y, int width,
                           int height, const Surface& source, int sourceX, int sourceY,
                           uint32_t background) {
    ClippedTransfer transfer;
    if (!ClipTransfer(destination, clip, x, y, width, height, source, sourceX, sourceY, transfer)) {
        return;
    }
    background &= 0x00FFFFFFu;
    MapTransfer(destination, source, transfer, [background](uint32_t pixel) {
        return (pixel & 0x00FFFFFFu) == background ? 0x00FFFFFFu : 0u;
    });
}

void BlendCoverage(const Surface& surface, const Rect& clip, int x, int y, const uint8_t* mask,
                   int maskWidth, int maskHeight, ptrdiff_t pitch, uint32_t pixel) {
    if (surface.pixels == nullptr || mask == nullptr) return;
    const Rect area = ClipBlock(x, y, maskWidth, maskHeight, Intersect(clip, surface.bounds()));
    if (area.empty()) return;
    const uint32_t source = StorablePixel(surface, pixel);
    const int columns = area.right - area.left;
    for (int row = area.top; row < area.bottom; ++row) {
        const uint8_t* coverage = mask + static_cast<ptrdiff_t>(row - y) * pitch + (area.left - x);
        uint32_t* out = surface.row(row) + area.left;
        if (surface.monochrome) {
            for (int column = 0; column < columns; ++column) {
                if (coverage[column] == 0) continue;
                out[column] =
                    StorablePixel(surface, BlendPixel(out[column], source, coverage[column]));
            }
        } else {
            BlendRow(out, coverage, columns, source);
        }
    }
}

}  // namespace pvw::gdi
