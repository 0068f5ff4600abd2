// The font the preview draws the number in: its height from the page, its face from the user
// interface language, its character set from the installed fonts.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "preview/preview_image.h"
#include "preview/text/font_selection.h"
#include "preview/text/wide.h"

namespace {

constexpr LANGID kJapaneseJapan = 0x0411;

}  // namespace

LOGFONTW& PreviewImage::MakeFont(LOGFONTW& font, const RECT& page, const SIZE& paper,
                                 std::int32_t size) {
    std::memset(&font, 0, sizeof(font));
    const int dpi = GetDeviceCaps(canvasDC, LOGPIXELSY);
    font.lfHeight = ComputeFontHeight(page, paper.cy, size, dpi);
    font.lfWeight = FW_NORMAL;
    font.lfItalic = 0;

    FontCatalog catalog;
    catalog.Load();
    // The whole language identifier: Japanese as used in Japan, not any Japanese sublanguage.
    const WideString& face =
        GetUserDefaultUILanguage() == kJapaneseJapan ? JapaneseFaceName : DefaultFaceName;
    const std::size_t units = face.size() < LF_FACESIZE ? face.size() : LF_FACESIZE - 1;
    std::memcpy(font.lfFaceName, face.data(), units * sizeof(WCHAR));
    font.lfFaceName[units] = 0;
    font.lfCharSet = catalog.GetCharset(face);
    font.lfEscapement = 0;
    return font;
}
