#include "preview/paper_size.h"

#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <vector>

#include "include/pvwpreview.h"
#include "preview/preview_image.h"
#include "preview/saturating.h"

namespace {

// The runtime's _wtof reads with the decimal point of the C locale the host process set: a host
// that called setlocale(LC_ALL, "") for a German user would have "210.5" read as 210. The
// settings are read with a classic numeric locale of the module's own instead, made at the first
// reading (not kept when it could not be made: the next reading tries again) and freed when the
// module is unloaded.
class ClassicNumbers {
  public:
    constexpr ClassicNumbers() noexcept = default;
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;
    ~ClassicNumbers() {
        // A reading after this (a host painting from its own exit code) makes a new one.
        const _locale_t kept = locale_.exchange(nullptr, std::memory_order_acq_rel);
        if (kept != nullptr) _free_locale(kept);
    }

    // Null only when the locale cannot be made (out of memory).
    _locale_t Get() noexcept {
        _locale_t kept = locale_.load(std::memory_order_acquire);
        if (kept != nullptr) return kept;
        const _locale_t made = _create_locale(LC_NUMERIC, "C");
        if (made == nullptr) return nullptr;
        if (!locale_.compare_exchange_strong(kept, made, std::memory_order_acq_rel)) {
            _free_locale(made);  // another thread's came first
            return kept;
        }
        return made;
    }

  private:
    std::atomic<_locale_t> locale_{nullptr};
};

ClassicNumbers classicNumbers;

}  // namespace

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
        // Without memory for a locale of its own, the host's is the one there is.
        const _locale_t classic = classicNumbers.Get();
        value = classic != nullptr ? _wtof_l(copy.c_str(), classic) : _wtof(copy.c_str());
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

    const WideString width = GetParameter(PVW_KEY_DOCUMENTSIZE_X);
    const WideString height = GetParameter(PVW_KEY_DOCUMENTSIZE_Y);
    const WideString orientation = GetParameter(PVW_KEY_ORIENTATION);
    // One dimension alone is never used, and the default sheet is never turned.
    if (width.empty() || height.empty()) return;

    paper.cx = HundredthsOfMillimetreToMils(ParseLocalizedNumber(width));
    paper.cy = HundredthsOfMillimetreToMils(ParseLocalizedNumber(height));
    // The swap does not look at the numbers: a sheet already wider than tall ends up upright.
    if (orientation == PVW_ORIENTATION_LANDSCAPE) {
        const LONG swapped = paper.cx;
        paper.cx = paper.cy;
        paper.cy = swapped;
    }
}
