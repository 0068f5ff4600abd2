// The pixel loops of a composited run's block on a plain ground: whether every pixel under the
// block holds one value, and the copy of the block kept for that ground into place.
//
// A preview draws thousands of copies of one small run a paint, each a block of a few dozen
// pixels by a few rows, and these two loops are most of a copy's instructions. They read and write
// whole vectors, the last of each row ending at the row's last pixel (overlapping the one before
// when the width is no multiple of the vector): no pixel-by-pixel tail. With AVX2, looked for on
// first use, a row of the usual 21 pixels is three loads instead of six. The check has no early
// exit: reading every row at once lets their cache misses overlap.
//
// Each instruction set has a kernel of its own, tested on its own against the plain loop,
// whichever one the machine that runs the tests would pick.
#ifndef PVW_PLATFORM_TEXT_BLOCK_PIXELS_H
#define PVW_PLATFORM_TEXT_BLOCK_PIXELS_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PVW_BLOCK_PIXELS_AVX2 1
#endif

namespace pvw::text::block_pixels {

// Rows start at first and lie stride words apart; a block is columns × rows words, no padding.

inline bool AllEqualPlain(const uint32_t* first, ptrdiff_t stride, int columns, int rows,
                          uint32_t value) {
    uint32_t differs = 0;
    for (int y = 0; y < rows; ++y, first += stride) {
        for (int column = 0; column < columns; ++column) differs |= first[column] ^ value;
    }
    return differs == 0;
}

inline void CopyPlain(const uint32_t* block, int columns, int rows, uint32_t* first,
                      ptrdiff_t stride) {
    for (int y = 0; y < rows; ++y, first += stride, block += columns) {
        for (int column = 0; column < columns; ++column) first[column] = block[column];
    }
}

#if defined(__SSE2__)
// Four pixels a vector; columns >= 4.
inline bool AllEqualSse2(const uint32_t* first, ptrdiff_t stride, int columns, int rows,
                         uint32_t value) {
    const __m128i wide = _mm_set1_epi32(static_cast<int>(value));
    __m128i differs = _mm_setzero_si128();
    const int last = columns - 4;
    for (int y = 0; y < rows; ++y, first += stride) {
        for (int column = 0; column < last; column += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + column));
            differs = _mm_or_si128(differs, _mm_xor_si128(four, wide));
        }
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + last));
        differs = _mm_or_si128(differs, _mm_xor_si128(four, wide));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) == 0xFFFF;
}

inline void CopySse2(const uint32_t* block, int columns, int rows, uint32_t* first,
                     ptrdiff_t stride) {
    const int last = columns - 4;
    for (int y = 0; y < rows; ++y, first += stride, block += columns) {
        for (int column = 0; column < last; column += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first + column),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + column)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + last),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + last)));
    }
}
#endif

#if defined(PVW_BLOCK_PIXELS_AVX2)
// Eight pixels a vector; columns >= 8.
__attribute__((target("avx2"))) inline bool AllEqualAvx2(const uint32_t* first, ptrdiff_t stride,
                                                         int columns, int rows, uint32_t value) {
    const __m256i wide = _mm256_set1_epi32(static_cast<int>(value));
    __m256i differs = _mm256_setzero_si256();
    const int last = columns - 8;
    for (int y = 0; y < rows; ++y, first += stride) {
        for (int column = 0; column < last; column += 8) {
            const __m256i eight =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + column));
            differs = _mm256_or_si256(differs, _mm256_xor_si256(eight, wide));
        }
        const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + last));
        differs = _mm256_or_si256(differs, _mm256_xor_si256(eight, wide));
    }
    return _mm256_testz_si256(differs, differs) != 0;
}

__attribute__((target("avx2"))) inline void CopyAvx2(const uint32_t* block, int columns, int rows,
                                                     uint32_t* first, ptrdiff_t stride) {
    const int last = columns - 8;
    for (int y = 0; y < rows; ++y, first += stride, block += columns) {
        for (int column = 0; column < last; column += 8) {
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(first + column),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + column)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + last),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + last)));
    }
}

inline bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// Whether every pixel of the rows holds value.
inline bool AllEqual(const uint32_t* first, ptrdiff_t stride, int columns, int rows,
                     uint32_t value) {
#if defined(PVW_BLOCK_PIXELS_AVX2)
    if (columns >= 8 && HasAvx2()) return AllEqualAvx2(first, stride, columns, rows, value);
#endif
#if defined(__SSE2__)
    if (columns >= 4) return AllEqualSse2(first, stride, columns, rows, value);
#endif
    return AllEqualPlain(first, stride, columns, rows, value);
}

// Copies the block into the rows.
inline void Copy(const uint32_t* block, int columns, int rows, uint32_t* first, ptrdiff_t stride) {
#if defined(PVW_BLOCK_PIXELS_AVX2)
    if (columns >= 8 && HasAvx2()) return CopyAvx2(block, columns, rows, first, stride);
#endif
#if defined(__SSE2__)
    if (columns >= 4) return CopySse2(block, columns, rows, first, stride);
#endif
    CopyPlain(block, columns, rows, first, stride);
}

}  // namespace pvw::text::block_pixels

#endif  // PVW_PLATFORM_TEXT_BLOCK_PIXELS_H
