#include "preview/paper_size.h"

#include <stdlib.h>

#include <vector>

#include "preview/preview_image.h"
#include "preview/saturating.h"

WCHAR GetDecimalSeparator() noexcept {
    WCHAR result = PVW_WIDE('.');
    try {
        const LCID locale = GetUserDefaultLCID();
        const int needed = GetLocaleInfoW(locale, LOCALE_SDECIMAL, nullptr, 0);
        if (needed > 0) {
            std::vector<WCHAR> buffer(static_cast<std::size_t>(needed), WCHAR(0));
            if (GetLocaleInfoW(locale, LOCALE_SDECIMAL, buffer.data(), needed) != 0) {
                result = buffer[0];
            }
        }
    } catch (...) {
        // No memory for the answer: the point is as good a guess as any.
    }
    return result;
}

std::int32_t ParseLocalizedNumber(const WideString& text) noexcept {
    double value = 0.0;
    try {
        WideString copy(text);
        const WCHAR separator = GetDecimalSeparator();
        // Only the first separator becomes the point the runtime's conversion reads; "1,234.5" in
        // a comma locale thus reads as 1.234.
        const auto position = copy.find(separator);
        if (position != WideString::npos) copy[position] = PVW_WIDE('.');
        value = _wtof(copy.c_str());
    } catch (...) {
        return 0;
    }
    return saturating::RoundHalfAway(value);
}

std::int32_t HundredthsOfMillimetreToMils(std::int32_t value) noexcept {
    // |value| * 100 / 254 stays inside the 32-bit range, so the rounding cannot saturate here.
    return saturating::RoundHalfAway(static_cast<double>(value) * 100.0 / 254.0);
}

void PreviewImage::GetPaperSize(SIZE& paper) {
    paper.cx = kDefaultPaperWidth;
    paper.cy = kDefaultPaperHeight;

    const WideString width = GetParameter(PVW_WIDE("documentsize_x"));
    const WideString height = GetParameter(PVW_WIDE("documentsize_y"));
    const WideString orientation = GetParameter(PVW_WIDE("orientation"));
    // One dimension alone is never used, and the default sheet is never turned.
    if (width.empty() || height.empty()) return;

    paper.cx = HundredthsOfMillimetreToMils(ParseLocalizedNumber(width));
    paper.cy = HundredthsOfMillimetreToMils(ParseLocalizedNumber(height));
    // The swap does not look at the numbers: a sheet already wider than tall ends up upright.
    if (orientation == PVW_WIDE("landscape")) {
        const LONG swapped = paper.cx;
        paper.cx = paper.cy;
        paper.cy = swapped;
    }
}
