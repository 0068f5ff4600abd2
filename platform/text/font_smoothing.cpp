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
    const uint16_t flags = GaspFlags(gasp, ppem);
    Rasterization result;
    switch (wanted) {
        case Smoothing::kOff:
            // Bi-level glyphs are always hinted: without hinting single-pixel stems drop out.
            result.mode = GlyphMode::kBiLevel;
            result.gridFit = true;
            break;
        case Smoothing::kStandard:
            // The gasp table says per size whether grey-scale pays off; where it does not, the
            // glyphs are bi-level, hinted (sizes where a font is designed to be read crisp).
            // Grey-scale glyphs are hinted at every size, also where the table asks for grey
            // without grid-fitting: GDI's documentation of standard smoothing says nothing of
            // that flag, and a real GDI's grey glyphs at those sizes (Liberation Sans at 8 pixels
            // and below) are the hinted outlines to the pixel, where unhinted ones differ at
            // about half of the inked pixels.
            if ((flags & kGaspDoGray) != 0) {
                result.mode = GlyphMode::kGrey;
                result.gridFit = true;
            } else {
                result.mode = GlyphMode::kBiLevel;
                result.gridFit = true;
            }
            break;
        case Smoothing::kClearType:
            // ClearType smooths every size; the table decides only whether outlines are hinted.
            result.mode = GlyphMode::kSubpixel;
            result.gridFit = (flags & (kGaspGridFit | kGaspSymmetricGridFit)) != 0;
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
