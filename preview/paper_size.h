// Reading the document-size settings, written with the user's own decimal separator.
#ifndef PVW_PREVIEW_PAPER_SIZE_H
#define PVW_PREVIEW_PAPER_SIZE_H

#include <windows.h>

#include <cstdint>

#include "preview/text/wide.h"

// The paper used when the host sends no document size: ISO A3 upright, in thousandths of an inch.
constexpr LONG kDefaultPaperWidth = 11690;
constexpr LONG kDefaultPaperHeight = 16533;

// The text as a number, read with the user's decimal separator and rounded half away from zero.
// Values beyond the 32-bit range saturate (NaN reads as 0). Never throws.
std::int32_t ParseLocalizedNumber(const WideString& text) noexcept;

// The first code unit of the user's decimal separator, "." when the locale cannot say. Read anew at
// every call, so a change in the regional settings shows at the next paint. Never throws.
WCHAR GetDecimalSeparator() noexcept;

// Hundredths of a millimetre to thousandths of an inch, rounded half away from zero.
std::int32_t HundredthsOfMillimetreToMils(std::int32_t value) noexcept;

#endif  // PVW_PREVIEW_PAPER_SIZE_H
