// The font mapper: which installed family and face a LOGFONTW asks for, and in which character
// set it is realized — by name, through Windows' usual substitutes, through fontconfig's matcher,
// and by character set.
#ifndef PVW_PLATFORM_TEXT_FONT_MAPPING_H
#define PVW_PLATFORM_TEXT_FONT_MAPPING_H

#include <windows.h>

#include "installed_fonts.h"

namespace pvw::text {

struct FontMapping {
    size_t family = 0;  // in fonts.families
    size_t face = 0;    // in the family's faces
    BYTE charset = ANSI_CHARSET;
};

// The mapping of a request in the given font set, remembered per set. stockFont marks the GDI's
// stock fonts, whose DEFAULT_CHARSET follows the user's locale as the system font does on Windows.
// fonts has at least one family. Caller holds the engine lock.
FontMapping MapFont(const InstalledFonts& fonts, const LOGFONTW& request, bool stockFont);

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_FONT_MAPPING_H
