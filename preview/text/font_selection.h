// The number font: its height follows the page, its face the user interface language, and its
// character set the installed TrueType fonts and the screen.
#ifndef PVW_PREVIEW_TEXT_FONT_SELECTION_H
#define PVW_PREVIEW_TEXT_FONT_SELECTION_H

#include <windows.h>

#include <cstdint>
#include <exception>
#include <vector>

#include "preview/text/wide.h"

// "ＭＳ Ｐゴシック", the face for a Japanese user interface.
extern const WideString JapaneseFaceName;
// "Arial", the face for every other language.
extern const WideString DefaultFaceName;

// The font height (lfHeight) of a text of size / 10 points on a sheet paperHeight thousandths of an
// inch high shown pageHeight pixels high, at dpi. Negative in normal use (a character height for
// the font mapper); never 0 (-1 instead). A quotient that is not finite or leaves the 32-bit range
// gives -2147483648, which is also what a zero divisor (a paper height within +-99, dpi 0) gives.
std::int32_t ComputeFontHeight(const RECT& page, LONG paperHeight, std::int32_t size,
                               int dpi) noexcept;

// One TrueType font as the enumeration reported it.
struct FontEntry {
    WideString fullName;
    WideString faceName;
    BYTE charset;
};

// The installed fonts, seen through the screen device context, for one character-set choice. Made,
// loaded, asked once and destroyed within one MakeFont call: nothing is cached, so a font installed
// between two paints is seen by the second.
class FontCatalog {
  public:
    FontCatalog() noexcept;
    FontCatalog(const FontCatalog&) = delete;
    FontCatalog& operator=(const FontCatalog&) = delete;
    // Releases the screen device context (also when there is none), then the entries.
    virtual ~FontCatalog();

    // Takes the screen device context and enumerates every face in every character set.
    void Load();

    // The character set for face: the screen's when a font of that full name offers it, else
    // ANSI_CHARSET when offered, else the first one offered; 0 when none or not loaded.
    BYTE GetCharset(WideString face);

    // Filled by Load and by the enumeration callback.
    bool valid;
    std::vector<FontEntry> entries;
    BYTE screenCharset;
    HDC screenDC;

    // A failure raised while the callback appends an entry. Exceptions are not let through the
    // enumeration's frames (GDI is not C++ code); the callback parks the failure here and stops the
    // enumeration, and Load treats it as a failed enumeration.
    std::exception_ptr enumerationFailure;
};

// The enumeration callback: records each TrueType font (font type exactly TRUETYPE_FONTTYPE) of the
// catalog passed as value. font points to an ENUMLOGFONTEXW record.
int CALLBACK CollectFont(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                         LPARAM catalog);

#endif  // PVW_PREVIEW_TEXT_FONT_SELECTION_H
