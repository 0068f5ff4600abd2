// The design of a face that the Windows text metrics derive from: what FreeType reads from its
// tables (OS/2, hhea, post), in font units, before any size is chosen.
#ifndef PVW_PLATFORM_TEXT_DESIGN_METRICS_H
#define PVW_PLATFORM_TEXT_DESIGN_METRICS_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include <windows.h>

namespace pvw::text {

// The design metrics of a face that the Windows text metrics derive from, in font units (for a
// bitmap-only font: in pixels of its first strike, with unitsPerEm its pixel size).
struct DesignMetrics {
    int unitsPerEm = 0;
    int winAscent = 0;
    int winDescent = 0;
    int lineAscender = 0;   // hhea ascender
    int lineDescender = 0;  // hhea descender (negative below the baseline)
    int lineGap = 0;
    int averageWidth = 0;
    int maximumAdvance = 0;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // the font's bounding box
    int weightClass = 400;
    bool fixedPitch = false;
    bool scalable = true;
    bool cff = false;
    bool symbolEncoding = false;
    BYTE family = FF_SWISS;  // FF_ROMAN, FF_SWISS, FF_MODERN, ...
    WCHAR firstChar = 0x20, lastChar = 0xFFFC, defaultChar = 0x1F, breakChar = 0x20;
    DWORD unicodeRanges[4] = {};
    DWORD codePageRanges[2] = {};
    bool hasCodePageRanges = false;
    // Lines: positions up from the baseline to the line's top, thicknesses.
    int underlinePosition = 0;
    int underlineThickness = 0;
    int strikeoutPosition = 0;
    int strikeoutThickness = 0;
};
bool ReadDesignMetrics(FT_Face face, DesignMetrics* metrics);

// The fields of a text metric record that follow from the face's design alone, the same for the
// realized font (TEXTMETRICW) and for its entry in a font enumeration (NEWTEXTMETRICW). familyBits
// is the family in the high nibble; outline is a TrueType (scalable) face.
template <typename TextMetric>
void SetDesignTextMetrics(TextMetric& tm, const DesignMetrics& design, BYTE familyBits,
                          bool outline) {
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = design.firstChar;
    tm.tmLastChar = design.lastChar;
    tm.tmDefaultChar = design.defaultChar;
    tm.tmBreakChar = design.breakChar;
    // TMPF_FIXED_PITCH set means a variable-pitch font (GDI's historical inversion).
    tm.tmPitchAndFamily =
        static_cast<BYTE>((design.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                          (outline ? TMPF_VECTOR | TMPF_TRUETYPE : 0) | (familyBits & 0xF0));
}

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_DESIGN_METRICS_H
