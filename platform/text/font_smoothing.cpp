#include "font_smoothing.h"

#include <cstdlib>
#include <cstring>

namespace pvw::text {

namespace {

Smoothing ReadSmoothing() {
    const char* value = std::getenv("PVW_FONT_SMOOTHING");
    if (value == nullptr) return Smoothing::kStandard;
    if (std::strcmp(value, "off") == 0) return Smoothing::kOff;
    if (std::strcmp(value, "cleartype") == 0) return Smoothing::kClearType;
    return Smoothing::kStandard;
}

}  // namespace

Smoothing SystemSmoothing() {
    static const Smoothing setting = ReadSmoothing();
    return setting;
}

uint16_t GaspFlags(const std::vector<GaspRange>& gasp, uint32_t ppem) {
    if (gasp.empty()) return kGaspGridFit | kGaspDoGray;
    for (const GaspRange& range : gasp) {
        if (ppem <= range.maxPpem) return range.flags;
    }
    // A table whose last range stops short of 0xFFFF leaves larger sizes to the last range.
    return gasp.back().flags;
}

Rasterization RasterizationFor(BYTE quality, Smoothing setting, const std::vector<GaspRange>& gasp,
                               uint32_t ppem) {
    // Draft and proof quality only change how raster fonts are scaled; for outline fonts they,
    // and values GDI does not know, follow the system setting as the default does.
    Smoothing wanted = setting;
    switch (quality) {
        case NONANTIALIASED_QUALITY:
            wanted = Smoothing::kOff;
            break;
        case ANTIALIASED_QUALITY:
            wanted = Smoothing::kStandard;
            break;
        case CLEARTYPE_QUALITY:
        case CLEARTYPE_NATURAL_QUALITY:
            wanted = Smoothing::kClearType;
            break;
        default:
            break;
    }
    Rasterization result;
    switch (wanted) {
        case Smoothing::kOff:
            result.mode = GlyphMode::kBiLevel;
            break;
        case Smoothing::kStandard:
            // The gasp table says per size whether grey-scale pays off; where it does not, the
            // glyphs are bi-level (sizes where a font is designed to be read crisp).
            result.mode =
                (GaspFlags(gasp, ppem) & kGaspDoGray) != 0 ? GlyphMode::kGrey : GlyphMode::kBiLevel;
            break;
        case Smoothing::kClearType:
            // ClearType smooths every size.
            result.mode = GlyphMode::kSubpixel;
            break;
    }
    return result;
}

}  // namespace pvw::text

// Only the font-smoothing parameters are kept by this layer; other actions fail as an action
// Windows does not know fails.
BOOL WINAPI SystemParametersInfoW(UINT action, UINT, PVOID value, UINT) {
    using pvw::text::Smoothing;
    const Smoothing setting = pvw::text::SystemSmoothing();
    switch (action) {
        case SPI_GETFONTSMOOTHING:
            if (value == nullptr) break;
            *static_cast<BOOL*>(value) = setting != Smoothing::kOff ? TRUE : FALSE;
            return TRUE;
        case SPI_GETFONTSMOOTHINGTYPE:
            if (value == nullptr) break;
            // The type is kept apart from the switch: with smoothing off it says what smoothing
            // would be if switched on.
            *static_cast<UINT*>(value) = setting == Smoothing::kClearType
                                             ? FE_FONTSMOOTHINGCLEARTYPE
                                             : FE_FONTSMOOTHINGSTANDARD;
            return TRUE;
        case SPI_GETFONTSMOOTHINGCONTRAST:
            if (value == nullptr) break;
            *static_cast<UINT*>(value) = pvw::text::kSmoothingContrast;
            return TRUE;
        default:
            break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
