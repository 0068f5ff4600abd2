// The colour of the number text: a base colour lightened toward the page's fill by a density.
#ifndef PVW_PREVIEW_NUMBER_COLOR_H
#define PVW_PREVIEW_NUMBER_COLOR_H

#include <windows.h>

#include <cstdint>

#include "preview/word_table.h"

// Colour words to 0xRRGGBB values (the byte order of a COLORREF reversed).
extern const WordTable ColorTable;
// Density words to percentages.
extern const WordTable DensityTable;

// The COLORREF of base (0xRRGGBB) at density percent: each channel mixed with 250, the channel
// value of the page fill, so that a light density gives a faint number on the page.
COLORREF BlendNumberColor(std::int32_t base, std::int32_t density) noexcept;

#endif  // PVW_PREVIEW_NUMBER_COLOR_H
