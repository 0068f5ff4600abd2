// The raster core. Every operation clips once, in 64-bit arithmetic, and then runs a plain loop
// over scanlines; nothing here allocates.
#include "raster.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pvw::gdi {

namespace {

// A pixel as a surface of 32-bit words holds it: itself, or the nearer of black and white on a
// monochrome surface, as GDI realizes a colour on a monochrome bitmap.
uint32_t StorableWord(const Surface& surface, uint32_t pixel) {
    pixel &= 0x00FFFFFFu;
    if (!surface.monochrome) return pixel;
    const uint32_t sum = ((pixel >> 16) & 0xFFu) + ((pixel >> 8) & 0xFFu) + (pixel & 0xFFu);
    return sum > 382 ? 0x00FFFFFFu : 0u;
}

// ---- Stored values of the formats with a PixelFormat ----

uint32_t LoadRaw(const PixelFormat& format, const uint8_t* row, int x) {
    switch (format.bitsPerPixel) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        case 8:
            return row[x];
        case 16: {
            const uint8_t* at = row + static_cast<ptrdiff_t>(x) * 2;
            return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8);
        }
        case 24: {
            const uint8_t* at = row + static_cast<ptrdiff_t>(x) * 3;
            return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                   (static_cast<uint32_t>(at[2]) << 16);
        }
        default: {
            uint32_t value;
            std::memcpy(&value, row + static_cast<ptrdiff_t>(x) * 4, sizeof value);
            return value;
        }
    }
}

void StoreRaw(const PixelFormat& format, uint8_t* row, int x, uint32_t value) {
    switch (format.bitsPerPixel) {
        case 1: {
            const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~bit) | (value != 0 ? bit : 0u));
            return;
        }
        case 4: {
            uint8_t& at = row[x >> 1];
            at = (x & 1) != 0 ? static_cast<uint8_t>((at & 0xF0u) | (value & 0x0Fu))
                              : static_cast<uint8_t>((at & 0x0Fu) | ((value & 0x0Fu) << 4));
            return;
        }
        case 8:
            row[x] = static_cast<uint8_t>(value);
            return;
        case 16: {
            uint8_t* at = row + static_cast<ptrdiff_t>(x) * 2;
            at[0] = static_cast<uint8_t>(value);
            at[1] = static_cast<uint8_t>(value >> 8);
            return;
        }
        case 24: {
            uint8_t* at = row + static_cast<ptrdiff_t>(x) * 3;
            at[0] = static_cast<uint8_t>(value);
            at[1] = static_cast<uint8_t>(value >> 8);
            at[2] = static_cast<uint8_t>(value >> 16);
            return;
        }
        default:
            std::memcpy(row + static_cast<ptrdiff_t>(x) * 4, &value, sizeof value);
            return;
    }
}

// A field of width bits read as an 8-bit channel: a field of 8 bits or more keeps its top 8 bits,
// a narrower one repeats its bits downwards (0 stays 0, all ones becomes 255).
uint32_t WidenChannel(uint32_t field, int width) {
    if (width >= 8) return (field >> (width - 8)) & 0xFFu;
    uint32_t value = field << (8 - width);
    for (int filled = width; filled < 8; filled *= 2) value |= value >> filled;
    return value & 0xFFu;
}

uint32_t NarrowChannel(uint32_t channel, int width) {
    return width >= 8 ? channel << (width - 8) : channel >> (8 - width);
}

int SquaredDistance(uint32_t a, uint32_t b) {
    const int red = static_cast<int>((a >> 16) & 0xFFu) - static_cast<int>((b >> 16) & 0xFFu);
    const int green = static_cast<int>((a >> 8) & 0xFFu) - static_cast<int>((b >> 8) & 0xFFu);
    const int blue = static_cast<int>(a & 0xFFu) - static_cast<int>(b & 0xFFu);
    return red * red + green * green + blue * blue;
}

uint32_t NearestIndex(const PixelFormat& format, uint32_t pixel) {
    return NearestEntry(format.palette, format.paletteSize, pixel);
}

// The stored value of a colour.
uint32_t Encode(const PixelFormat& format, uint32_t pixel) {
    switch (format.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
            return NearestIndex(format, pixel & 0x00FFFFFFu);
        case 24:
            return pixel & 0x00FFFFFFu;
        default: {
            const uint32_t channels[3] = {(pixel >> 16) & 0xFFu, (pixel >> 8) & 0xFFu,
                                          pixel & 0xFFu};
            uint32_t value = 0;
            for (int c = 0; c < 3; ++c) {
                value |= (NarrowChannel(channels[c], format.widths[c]) << format.shifts[c]) &
                         format.masks[c];
            }
            return value;
        }
    }
}

// The colour of a stored value.
uint32_t Decode(const PixelFormat& format, uint32_t value) {
    switch (format.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
            return static_cast<int>(value) < format.paletteSize ? format.palette[value] : 0u;
        case 24:
            return value & 0x00FFFFFFu;
        default: {
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t field = (value & format.masks[c]) >> format.shifts[c];
                pixel |= WidenChannel(field, format.widths[c]) << (16 - 8 * c);
            }
            return pixel;
        }
    }
}

// Encode with a memory of recent colours: a picture repeats few colours, and matching against a
// colour table costs up to 256 distances.
class Encoder {
  public:
    explicit Encoder(const PixelFormat& format) : format_(format) {}
    uint32_t operator()(uint32_t pixel) {
        pixel &= 0x00FFFFFFu;
        if (format_.bitsPerPixel > 8) return Encode(format_, pixel);
        Entry& entry = entries_[(pixel * 2654435761u) >> 26];
        if (!entry.used || entry.pixel != pixel) entry = Entry{pixel, Encode(format_, pixel), true};
        return entry.value;
    }

  private:
    struct Entry {
        uint32_t pixel = 0;
        uint32_t value = 0;
        bool used = false;
    };
    const PixelFormat& format_;
    Entry entries_[64];
};

const uint8_t* RowBytes(const Surface& surface, int y) {
    return reinterpret_cast<const uint8_t*>(surface.row(y));
}
uint8_t* MutableRowBytes(const Surface& surface, int y) {
    return reinterpret_cast<uint8_t*>(surface.row(y));
}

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

// Writes map(source value) to each pixel of a clipped transfer, row by row. The map takes the
// source's stored value (a 0x00RRGGBB word when it has no PixelFormat) and gives a colour, which is
// stored as the destination stores it.
template <typename PixelMap>
void MapTransfer(const Surface& destination, const Surface& source, const ClippedTransfer& transfer,
                 PixelMap map) {
    const Rect& target = transfer.target;
    const int columns = target.right - target.left;
    if (destination.format == nullptr && source.format == nullptr) {
        for (int row = 0; row < target.bottom - target.top; ++row) {
            uint32_t* out = destination.row(target.top + row) + target.left;
            const uint32_t* in = source.row(transfer.sourceTop + row) + transfer.sourceLeft;
            for (int column = 0; column < columns; ++column) out[column] = map(in[column]);
        }
        return;
    }
    std::optional<Encoder> encode;
    if (destination.format != nullptr) encode.emplace(*destination.format);
    for (int row = 0; row < target.bottom - target.top; ++row) {
        const int sourceRow = transfer.sourceTop + row;
        const int destinationRow = target.top + row;
        for (int column = 0; column < columns; ++column) {
            const int from = transfer.sourceLeft + column;
            const int to = target.left + column;
            const uint32_t value = source.format != nullptr
                                       ? LoadRaw(*source.format, RowBytes(source, sourceRow), from)
                                       : source.row(sourceRow)[from];
            const uint32_t pixel = map(value);
            if (encode) {
                StoreRaw(*destination.format, MutableRowBytes(destination, destinationRow), to,
                         (*encode)(pixel));
            } else {
                destination.row(destinationRow)[to] = pixel;
            }
        }
    }
}

// Copies stored values between two surfaces of the same PixelFormat, row by row as CopyBlock
// orders them; within a row, pixels run right to left when the block moves right over itself.
void CopyRawBlock(const Surface& destination, const Surface& source,
                  const ClippedTransfer& transfer, bool backwards) {
    const Rect& target = transfer.target;
    const PixelFormat& format = *destination.format;
    const int rows = target.bottom - target.top;
    const int columns = target.right - target.left;
    for (int i = 0; i < rows; ++i) {
        const int row = backwards ? rows - 1 - i : i;
        uint8_t* out = MutableRowBytes(destination, target.top + row);
        const uint8_t* in = RowBytes(source, transfer.sourceTop + row);
        if (format.bitsPerPixel >= 8) {
            const int bytes = format.bitsPerPixel / 8;
            std::memmove(out + static_cast<ptrdiff_t>(target.left) * bytes,
                         in + static_cast<ptrdiff_t>(transfer.sourceLeft) * bytes,
                         static_cast<size_t>(columns) * static_cast<size_t>(bytes));
            continue;
        }
        const bool rightToLeft = out == in && target.left > transfer.sourceLeft;
        for (int k = 0; k < columns; ++k) {
            const int column = rightToLeft ? columns - 1 - k : k;
            StoreRaw(format, out, target.left + column,
                     LoadRaw(format, in, transfer.sourceLeft + column));
        }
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

uint32_t NearestEntry(const uint32_t* colours, int count, uint32_t pixel) {
    uint32_t best = 0;
    int bestDistance = SquaredDistance(count > 0 ? colours[0] : 0u, pixel);
    for (int index = 1; index < count && bestDistance != 0; ++index) {
        const int distance = SquaredDistance(colours[index], pixel);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(index);
        }
    }
    return best;
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (result.empty()) return Rect{};
    return result;
}

bool PixelFormat::SetMasks(uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t all = bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel) - 1;
    const uint32_t given[3] = {red, green, blue};
    uint32_t seen = 0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t mask = given[c];
        if (mask == 0 || (mask & ~all) != 0 || (mask & seen) != 0) return false;
        const int shift = __builtin_ctz(mask);
        const int width = __builtin_popcount(mask);
        // One run of bits: shifted down, the mask is 2^width − 1.
        if (width > 16 || (mask >> shift) != (1u << width) - 1) return false;
        masks[c] = mask;
        shifts[c] = shift;
        widths[c] = width;
        seen |= mask;
    }
    return true;
}

bool PixelFormat::SameLayout(const PixelFormat& other) const {
    if (bitsPerPixel != other.bitsPerPixel) return false;
    if (bitsPerPixel <= 8) {
        return paletteSize == other.paletteSize &&
               std::equal(palette, palette + paletteSize, other.palette);
    }
    return bitsPerPixel == 24 || std::equal(masks, masks + 3, other.masks);
}

uint32_t StorablePixelOfFormat(const Surface& surface, uint32_t pixel) {
    if (surface.format != nullptr) {
        pixel &= 0x00FFFFFFu;
        return Decode(*surface.format, Encode(*surface.format, pixel));
    }
    return StorableWord(surface, pixel);
}

uint32_t ReadPixel(const Surface& surface, int x, int y) {
    if (surface.format == nullptr) return surface.row(y)[x] & 0x00FFFFFFu;
    return Decode(*surface.format, LoadRaw(*surface.format, RowBytes(surface, y), x));
}

void WritePixel(const Surface& surface, int x, int y, uint32_t pixel) {
    if (surface.format == nullptr) {
        surface.row(y)[x] = StorablePixel(surface, pixel);
        return;
    }
    StoreRaw(*surface.format, MutableRowBytes(surface, y), x, Encode(*surface.format, pixel));
}

void ReadRowAs(const Surface& surface, int y, int count, const PixelFormat& format, uint8_t* out) {
    if (surface.format != nullptr && surface.format->SameLayout(format)) {
        const uint8_t* in = RowBytes(surface, y);
        for (int x = 0; x < count; ++x) StoreRaw(format, out, x, LoadRaw(format, in, x));
        return;
    }
    if (surface.format == nullptr && !surface.monochrome && format.SameLayout(PixelFormat{})) {
        // Pixel words to pixel words, the unused byte clear; the output need not be aligned.
        const uint32_t* in = surface.row(y);
        for (int x = 0; x < count; ++x) {
            const uint32_t pixel = in[x] & 0x00FFFFFFu;
            std::memcpy(out + static_cast<ptrdiff_t>(x) * 4, &pixel, sizeof pixel);
        }
        return;
    }
    Encoder encode(format);
    for (int x = 0; x < count; ++x) StoreRaw(format, out, x, encode(ReadPixel(surface, x, y)));
}

void FillRect(const Surface& surface, const Rect& clip, const Rect& rect, uint32_t pixel) {
    if (surface.pixels == nullptr) return;
    const Rect area = Intersect(Intersect(rect, clip), surface.bounds());
    if (area.empty()) return;
    if (surface.format != nullptr) {
        const uint32_t value = Encode(*surface.format, pixel);
        for (int y = area.top; y < area.bottom; ++y) {
            uint8_t* row = MutableRowBytes(surface, y);
            for (int x = area.left; x < area.right; ++x) StoreRaw(*surface.format, row, x, value);
        }
        return;
    }
    const uint32_t value = StorablePixel(surface, pixel);
    // wchar_t is a 32-bit word here: the C library's wide fill stores whole vectors, and long rows
    // without reading the memory first, where a plain loop stores a word at a time.
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    const auto columns = static_cast<size_t>(area.right - area.left);
    for (int y = area.top; y < area.bottom; ++y) {
        std::wmemset(reinterpret_cast<wchar_t*>(surface.row(y) + area.left),
                     static_cast<wchar_t>(value), columns);
    }
}

void CopyBlock(const Surface& destination, const Rect& clip, int x, int y, int width, int height,
               const Surface& source, int sourceX, int sourceY) {
    ClippedTransfer transfer;
    if (!ClipTransfer(destination, clip, x, y, width, height, source, sourceX, sourceY, transfer)) {
        return;
    }
    const Rect& target = transfer.target;
    if (destination.format != nullptr || source.format != nullptr) {
        const bool sameLayout = destination.format != nullptr && source.format != nullptr &&
                                destination.format->SameLayout(*source.format);
        if (!sameLayout) {
            // Different layouts never share memory: each pixel goes through its colour.
            const PixelFormat* from = source.format;
            MapTransfer(destination, source, transfer, [from](uint32_t value) {
                return from != nullptr ? Decode(*from, value) : value & 0x00FFFFFFu;
            });
            return;
        }
    }
    const size_t bytes = static_cast<size_t>(target.right - target.left) * sizeof(uint32_t);
    const int rows = target.bottom - target.top;
    // When source and destination share memory (the same bitmap), rows run last to first if the
    // block moves in the direction of the stride, so that no source row is overwritten before it
    // is read; memmove handles overlap within a row.
    const auto destinationStart = reinterpret_cast<uintptr_t>(destination.row(target.top));
    const auto sourceStart = reinterpret_cast<uintptr_t>(source.row(transfer.sourceTop));
    const bool backwards =
        destination.stride >= 0 ? destinationStart > sourceStart : destinationStart < sourceStart;
    if (destination.format != nullptr) {
        CopyRawBlock(destination, source, transfer, backwards);
        return;
    }
    const ptrdiff_t columns = target.right - target.left;
    if (destination.stride == source.stride &&
        (destination.stride == columns || destination.stride == -columns)) {
        // Whole rows without padding, laid out alike: the block is one span of memory in both, and
        // one copy of it lets the C library stream a large block past the cache.
        const int first = destination.stride > 0 ? 0 : rows - 1;
        std::memmove(destination.row(target.top + first) + target.left,
                     source.row(transfer.sourceTop + first) + transfer.sourceLeft,
                     bytes * static_cast<size_t>(rows));
        return;
    }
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
    if (destination.format == nullptr) {
        black = StorablePixel(destination, black);
        white = StorablePixel(destination, white);
    }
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
    // The background as the source stores it: a 16-bit source holds a background of 10, 20, 30
    // as 8, 16, 24, and those pixels are background pixels.
    if (source.format != nullptr) {
        const uint32_t stored = Encode(*source.format, background);
        MapTransfer(destination, source, transfer,
                    [stored](uint32_t value) { return value == stored ? 0x00FFFFFFu : 0u; });
        return;
    }
    background &= 0x00FFFFFFu;
    MapTransfer(destination, source, transfer, [background](uint32_t pixel) {
        return (pixel & 0x00FFFFFFu) == background ? 0x00FFFFFFu : 0u;
    });
}

void BlendCoverageOnFormat(const Surface& surface, const Rect& clip, int x, int y,
                           const uint8_t* mask, int maskWidth, int maskHeight, ptrdiff_t pitch,
                           uint32_t pixel) {
    if (surface.pixels == nullptr || mask == nullptr) return;
    const Rect area = ClipBlock(x, y, maskWidth, maskHeight, Intersect(clip, surface.bounds()));
    if (area.empty()) return;
    const uint32_t source = StorablePixel(surface, pixel);
    const int columns = area.right - area.left;
    Encoder encode(*surface.format);
    for (int row = area.top; row < area.bottom; ++row) {
        const uint8_t* coverage = mask + static_cast<ptrdiff_t>(row - y) * pitch + (area.left - x);
        uint8_t* out = MutableRowBytes(surface, row);
        for (int column = 0; column < columns; ++column) {
            const uint32_t alpha = coverage[column];
            if (alpha == 0) continue;
            const int at = area.left + column;
            const uint32_t under = Decode(*surface.format, LoadRaw(*surface.format, out, at));
            StoreRaw(*surface.format, out, at, encode(BlendPixel(under, source, alpha)));
        }
    }
}

void BlendCoverageOnWords(const Surface& surface, const Rect& clip, int x, int y,
                          const uint8_t* mask, int maskWidth, int maskHeight, ptrdiff_t pitch,
                          uint32_t pixel) {
    if (surface.pixels == nullptr || mask == nullptr) return;
    const Rect area = ClipBlock(x, y, maskWidth, maskHeight, Intersect(clip, surface.bounds()));
    if (area.empty()) return;
    const uint32_t source = StorableWord(surface, pixel);
    const int columns = area.right - area.left;
    for (int row = area.top; row < area.bottom; ++row) {
        const uint8_t* coverage = mask + static_cast<ptrdiff_t>(row - y) * pitch + (area.left - x);
        uint32_t* out = surface.row(row) + area.left;
        if (surface.monochrome) {
            for (int column = 0; column < columns; ++column) {
                if (coverage[column] == 0) continue;
                out[column] =
                    StorableWord(surface, BlendPixel(out[column], source, coverage[column]));
            }
        } else {
            BlendRow(out, coverage, columns, source);
        }
    }
}

namespace {

// How a raster operation's source value becomes a destination value.
enum class SourceKind { None, Stored, MonochromeToColor, ColorToMonochrome, Color };

// Reads source pixels as the destination stores them.
class SourceValues {
  public:
    SourceValues(const Surface& destination, const OperationSource& source, SourceKind kind)
        : destination_(destination), source_(source), kind_(kind) {
        const Surface& from = *source.surface;
        if (destination.format != nullptr) encode_.emplace(*destination.format);
        switch (kind) {
            case SourceKind::MonochromeToColor:
                black_ = StoredOf(source.black);
                white_ = StoredOf(source.white);
                break;
            case SourceKind::ColorToMonochrome:
                // The background as the source stores it, as CopyColorToMonochrome compares it.
                background_ = from.format != nullptr ? Encode(*from.format, source.background)
                                                     : source.background & 0x00FFFFFFu;
                break;
            default:
                break;
        }
    }

    // The source pixel in column x of source row y.
    uint32_t operator()(int x, int y) {
        const Surface& from = *source_.surface;
        const uint32_t value =
            from.format != nullptr ? LoadRaw(*from.format, RowBytes(from, y), x) : from.row(y)[x];
        switch (kind_) {
            case SourceKind::Stored:
                return value;
            case SourceKind::MonochromeToColor:
                return (value & 0x00FFFFFFu) != 0 ? white_ : black_;
            case SourceKind::ColorToMonochrome: {
                const uint32_t compared = from.format != nullptr ? value : value & 0x00FFFFFFu;
                return compared == background_ ? 0x00FFFFFFu : 0u;
            }
            default: {
                const uint32_t colour =
                    from.format != nullptr ? Decode(*from.format, value) : value & 0x00FFFFFFu;
                return encode_ ? (*encode_)(colour) : StorableWord(destination_, colour);
            }
        }
    }

  private:
    uint32_t StoredOf(uint32_t colour) const {
        return destination_.format != nullptr ? Encode(*destination_.format, colour)
                                              : StorableWord(destination_, colour);
    }

    const Surface& destination_;
    const OperationSource& source_;
    SourceKind kind_;
    std::optional<Encoder> encode_;
    uint32_t black_ = 0;
    uint32_t white_ = 0;
    uint32_t background_ = 0;
};

SourceKind KindOfSource(const Surface& destination, const Surface& source) {
    if (source.monochrome != destination.monochrome) {
        return source.monochrome ? SourceKind::MonochromeToColor : SourceKind::ColorToMonochrome;
    }
    if (destination.format == nullptr && source.format == nullptr) return SourceKind::Stored;
    if (destination.format != nullptr && source.format != nullptr &&
        destination.format->SameLayout(*source.format)) {
        return SourceKind::Stored;
    }
    return SourceKind::Color;
}

// The bits a stored value has: every bit of a pixel word, but black or white on a monochrome
// surface, and the bits of the pixel in the other formats.
uint32_t StoredBits(const Surface& surface) {
    if (surface.format != nullptr) {
        const int bits = surface.format->bitsPerPixel;
        return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    }
    return surface.monochrome ? 0x00FFFFFFu : 0xFFFFFFFFu;
}

// A raster operation with its pattern bound: for each pair of a source bit s and a destination
// bit d, the result bits, which are the index's bit p·4 + s·2 + d with p the pattern's bit.
// Evaluating it takes a few logical operations a pixel and no branch.
class BoundOperation {
  public:
    BoundOperation(uint8_t index, uint32_t pattern) {
        for (int sd = 0; sd < 4; ++sd) {
            const uint32_t where = ((index >> (4 + sd)) & 1u) != 0 ? pattern : 0u;
            const uint32_t whereNot = ((index >> sd) & 1u) != 0 ? ~pattern : 0u;
            results_[sd] = where | whereNot;
        }
    }
    uint32_t operator()(uint32_t s, uint32_t d) const {
        return (results_[0] & ~(s | d)) | (results_[1] & ~s & d) | (results_[2] & s & ~d) |
               (results_[3] & s & d);
    }

  private:
    uint32_t results_[4];
};

}  // namespace

void RasterBlock(const Surface& destination, const Rect& clip, int64_t x, int64_t y, int width,
                 int height, uint8_t index, uint32_t pattern, const OperationSource& source) {
    if (destination.pixels == nullptr) return;
    const bool readsSource = RasterOperationReadsSource(index);
    ClippedTransfer transfer;
    if (readsSource) {
        if (source.surface == nullptr) return;
        // Far-away blocks are left to the caller: ints here, as CopyBlock takes them.
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
        if (!ClipTransfer(destination, clip, static_cast<int>(x), static_cast<int>(y), width,
                          height, *source.surface, source.x, source.y, transfer)) {
            return;
        }
    } else {
        transfer.target = ClipBlock(x, y, width, height, Intersect(clip, destination.bounds()));
        if (transfer.target.empty()) return;
        if (index == 0x00 || index == 0xFF) {
            FillRect(destination, clip, transfer.target, index == 0x00 ? 0u : 0x00FFFFFFu);
            return;
        }
    }
    const Rect& target = transfer.target;
    const PixelFormat* format = destination.format;
    const uint32_t bits = StoredBits(destination);
    const uint32_t patternValue =
        (format != nullptr ? Encode(*format, pattern) : StorableWord(destination, pattern)) & bits;
    const SourceKind kind =
        readsSource ? KindOfSource(destination, *source.surface) : SourceKind::None;
    const BoundOperation operation(index, patternValue);
    std::optional<SourceValues> read;
    if (kind != SourceKind::None) read.emplace(destination, source, kind);

    // A source sharing the destination's memory (the same bitmap) is read before it is
    // overwritten: rows run as CopyBlock runs them, and each row in chunks read whole before
    // they are written, the chunks right to left when the block moves right.
    const int rows = target.bottom - target.top;
    const int columns = target.right - target.left;
    bool backwards = false;
    bool rightToLeft = false;
    if (kind == SourceKind::Stored && source.surface->pixels == destination.pixels) {
        const auto destinationStart = reinterpret_cast<uintptr_t>(destination.row(target.top));
        const auto sourceStart =
            reinterpret_cast<uintptr_t>(source.surface->row(transfer.sourceTop));
        backwards = destination.stride >= 0 ? destinationStart > sourceStart
                                            : destinationStart < sourceStart;
        rightToLeft = target.left > transfer.sourceLeft;
    }
    constexpr int kChunk = 256;
    uint32_t values[kChunk];
    const int chunks = (columns + kChunk - 1) / kChunk;
    for (int i = 0; i < rows; ++i) {
        const int row = backwards ? rows - 1 - i : i;
        const int destinationRow = target.top + row;
        uint8_t* bytes = MutableRowBytes(destination, destinationRow);
        uint32_t* words = destination.row(destinationRow);
        for (int k = 0; k < chunks; ++k) {
            const int first = (rightToLeft ? chunks - 1 - k : k) * kChunk;
            const int count = std::min(kChunk, columns - first);
            if (read) {
                for (int c = 0; c < count; ++c) {
                    values[c] = (*read)(transfer.sourceLeft + first + c, transfer.sourceTop + row);
                }
            }
            // An operation without a source does not depend on it; the values are only defined.
            if (!read) std::fill(values, values + count, 0u);
            const int start = target.left + first;
            if (format == nullptr) {
                uint32_t* out = words + start;
                for (int c = 0; c < count; ++c) out[c] = operation(values[c], out[c]) & bits;
                continue;
            }
            for (int c = 0; c < count; ++c) {
                const uint32_t under = LoadRaw(*format, bytes, start + c);
                StoreRaw(*format, bytes, start + c, operation(values[c], under) & bits);
            }
        }
    }
}

}  // namespace pvw::gdi
