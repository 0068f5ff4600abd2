#include "preview/text/font_selection.h"

#include <cmath>

namespace {

const WCHAR kJapaneseFaceUnits[] = {0xFF2D, 0xFF33, 0x0020, 0xFF30, 0x30B4, 0x30B7, 0x30C3, 0x30AF};

}  // namespace

const WideString JapaneseFaceName(kJapaneseFaceUnits,
                                  sizeof(kJapaneseFaceUnits) / sizeof(kJapaneseFaceUnits[0]));
const WideString DefaultFaceName(PVW_WIDE("Arial"));

std::int32_t ComputeFontHeight(const RECT& page, LONG paperHeight, std::int32_t size,
                               int dpi) noexcept {
    // Both differences and products are formed in 64 bits: the page height of an extreme rectangle
    // or the divisor of a huge paper at a huge resolution need not fit 32 bits. Where they do, the
    // conversions to double are exact and the result is the 32-bit computation's.
    const std::int64_t pageHeight = static_cast<std::int64_t>(page.bottom) - page.top;
    const std::int64_t divisor = static_cast<std::int64_t>(paperHeight / 100) * dpi;
    const double ratio = static_cast<double>(pageHeight) / static_cast<double>(divisor);
    double h = static_cast<double>(dpi) * static_cast<double>(size);
    h = h / 72.0;
    h = h * -1.0;
    h = h * ratio;
    // The value the x64 conversion instruction gives for anything it cannot represent.
    if (!std::isfinite(h) || h >= 2147483648.0 || h <= -2147483649.0) return INT32_MIN;
    const auto height = static_cast<std::int32_t>(h);
    return height == 0 ? -1 : height;
}

FontCatalog::FontCatalog() noexcept
    : valid(false), entries(), screenCharset(0), screenDC(nullptr), enumerationFailure() {}

FontCatalog::~FontCatalog() { ReleaseDC(nullptr, screenDC); }

void FontCatalog::Load() {
    screenDC = GetDC(nullptr);
    screenCharset = static_cast<BYTE>(GetTextCharset(screenDC));
    if (screenDC == nullptr) return;
    try {
        LOGFONTW request = {};
        request.lfCharSet = DEFAULT_CHARSET;  // every character set of every face
        request.lfFaceName[0] = 0;            // every face
        request.lfPitchAndFamily = 0;
        EnumFontFamiliesExW(screenDC, &request, CollectFont, reinterpret_cast<LPARAM>(this), 0);
        if (enumerationFailure) std::rethrow_exception(enumerationFailure);
        valid = true;  // whatever the enumeration returned, even with no font at all
    } catch (...) {
        // Out of memory while recording: the catalog stays not valid, and the character set will be
        // ANSI_CHARSET.
    }
}

BYTE FontCatalog::GetCharset(WideString face) {
    if (!valid || entries.empty()) return 0;
    std::vector<BYTE> offered;
    for (const FontEntry& entry : entries) {
        // The full name, not the face name, decides.
        if (entry.fullName == face) offered.push_back(entry.charset);
    }
    if (offered.empty()) return 0;
    for (const BYTE charset : offered) {
        if (charset == screenCharset) return screenCharset;
    }
    for (const BYTE charset : offered) {
        if (charset == ANSI_CHARSET) return ANSI_CHARSET;
    }
    return offered.front();
}

namespace {

// A name field of the enumeration record, read up to its terminating zero but never past the field.
WideString ReadName(const WCHAR* field, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && field[length] != 0) ++length;
    return WideString(field, length);
}

}  // namespace

int CALLBACK CollectFont(const LOGFONTW* font, const TEXTMETRICW* /*metrics*/, DWORD fontType,
                         LPARAM catalog) {
    // Raster fonts, device fonts and TrueType device fonts (6) are all skipped.
    if (fontType != TRUETYPE_FONTTYPE || catalog == 0 || font == nullptr) return 1;
    auto* target = reinterpret_cast<FontCatalog*>(catalog);
    const auto* record = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    try {
        target->entries.push_back(FontEntry{ReadName(record->elfFullName, LF_FULLFACESIZE),
                                            ReadName(record->elfLogFont.lfFaceName, LF_FACESIZE),
                                            record->elfLogFont.lfCharSet});
    } catch (...) {
        target->enumerationFailure = std::current_exception();
        return 0;  // stops the enumeration
    }
    return 1;  // so that the enumeration runs to its end
}
