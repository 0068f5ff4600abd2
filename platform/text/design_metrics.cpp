/*
 * Condenses an open FreeType face into the numbers that sizing and text metrics are computed from.
 * A bitmap-only face is described by its first strike in pixels and returns early. A scalable face
 * is filled in layers, from FreeType's general fields through hhea to OS/2, each overriding the
 * one before where it has usable values, so the order of the blocks matters.
 */
#include "design_metrics.h"

#include <freetype/ftfntfmt.h>
#include <freetype/tttables.h>

#include <algorithm>
#include <cstring>

namespace pvw::text {

// Works on a local copy and assigns it only on success, so a false return leaves *metrics as it
// was.
bool ReadDesignMetrics(FT_Face face, DesignMetrics* metrics) {
    DesignMetrics result;
    result.scalable = FT_IS_SCALABLE(face);
    result.fixedPitch = FT_IS_FIXED_WIDTH(face);
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) result.symbolEncoding = true;
    }
    if (!result.scalable) {
        // Selecting the strike is what makes face->size->metrics describe it, so this must come
        // before the reads below.
        if (face->num_fixed_sizes < 1 || FT_Select_Size(face, 0) != 0) return false;
        const FT_Size_Metrics& size = face->size->metrics;
        result.unitsPerEm = std::max(1, static_cast<int>(size.y_ppem));
        // Strike metrics are in 1/64 pixel and round up to whole pixels: an ascender of 650 gives
        // 713 >> 6 = 11.
        result.winAscent = static_cast<int>((size.ascender + 63) >> 6);
        result.winDescent = static_cast<int>((-size.descender + 63) >> 6);
        result.lineAscender = result.winAscent;
        result.lineDescender = -result.winDescent;
        result.maximumAdvance = static_cast<int>((size.max_advance + 63) >> 6);
        result.averageWidth = std::max(1, result.maximumAdvance / 2);
        result.xMin = 0;
        result.xMax = result.maximumAdvance;
        result.yMin = -result.winDescent;
        result.yMax = result.winAscent;
        result.firstChar = 0x20;
        result.lastChar = 0xFF;
        result.underlineThickness = 1;
        result.underlinePosition = -1;
        result.strikeoutThickness = 1;
        result.strikeoutPosition = result.winAscent / 3 + 1;
        *metrics = result;
        return true;
    }
    // SizedFace divides by the em size, so it must not be zero.
    result.unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    result.xMin = static_cast<int>(face->bbox.xMin);
    result.yMin = static_cast<int>(face->bbox.yMin);
    result.xMax = static_cast<int>(face->bbox.xMax);
    result.yMax = static_cast<int>(face->bbox.yMax);
    result.lineAscender = face->ascender;
    result.lineDescender = face->descender;
    // A height of 2500 with ascender 1900 and descender -500 leaves a gap of 100; a smaller height
    // than their span gives 0.
    result.lineGap = std::max(0, face->height - (face->ascender - face->descender));
    result.maximumAdvance = face->max_advance_width;
    result.winAscent = face->ascender;
    result.winDescent = -face->descender;
    result.averageWidth = std::max(1, face->max_advance_width / 2);
    result.cff = std::strcmp(FT_Get_Font_Format(face), "CFF") == 0;
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        result.lineAscender = hhea->Ascender;
        result.lineDescender = hhea->Descender;
        result.lineGap = hhea->Line_Gap;
        result.maximumAdvance = hhea->advance_Width_Max;
    }
    // FreeType gives the post table's underline position as the line's centre; GDI draws from its
    // top.
    result.underlineThickness = std::max<int>(1, face->underline_thickness);
    // With a centre at -100 and a thickness of 50, the top is at -75.
    result.underlinePosition = face->underline_position + result.underlineThickness / 2;
    result.strikeoutThickness = result.underlineThickness;
    // Puts the line's bottom a quarter em above the baseline: for 2048 units and thickness 102,
    // the top is at 614.
    result.strikeoutPosition = result.unitsPerEm / 4 + result.strikeoutThickness;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF; the values set so far and the
    // struct's defaults then stand.
    if (os2 != nullptr && os2->version != 0xFFFFu) {
        // The pair is replaced together, so one zero value is accepted but two keep the ascender
        // and descender.
        if (os2->usWinAscent != 0 || os2->usWinDescent != 0) {
            result.winAscent = os2->usWinAscent;
            result.winDescent = os2->usWinDescent;
        }
        if (os2->xAvgCharWidth > 0) result.averageWidth = os2->xAvgCharWidth;
        if (os2->yStrikeoutSize > 0) {
            result.strikeoutThickness = os2->yStrikeoutSize;
            result.strikeoutPosition = os2->yStrikeoutPosition;
        }
        if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) {
            result.weightClass = os2->usWeightClass;
        }
        result.unicodeRanges[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
        result.unicodeRanges[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
        result.unicodeRanges[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
        result.unicodeRanges[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
        // Code page fields exist from version 1 on; two zero masks count as having none.
        if (os2->version >= 1) {
            result.codePageRanges[0] = static_cast<DWORD>(os2->ulCodePageRange1);
            result.codePageRanges[1] = static_cast<DWORD>(os2->ulCodePageRange2);
            result.hasCodePageRanges =
                result.codePageRanges[0] != 0 || result.codePageRanges[1] != 0;
        }
        result.firstChar = static_cast<WCHAR>(os2->usFirstCharIndex);
        result.lastChar = static_cast<WCHAR>(os2->usLastCharIndex);
        if (os2->version >= 2) {
            if (os2->usDefaultChar != 0)
                result.defaultChar = static_cast<WCHAR>(os2->usDefaultChar);
            if (os2->usBreakChar != 0) result.breakChar = static_cast<WCHAR>(os2->usBreakChar);
        }
        // The PANOSE family and serif style say what GDI's FF_ family bits say.
        const FT_Byte* panose = os2->panose;
        // Monospaced is tested before the serif styles, so a monospaced sans face becomes
        // FF_MODERN; unmatched values keep FF_SWISS.
        if (panose[0] == 3) {
            result.family = 4 << 4;  // FF_SCRIPT
        } else if (panose[0] == 4 || panose[0] == 5) {
            result.family = 5 << 4;  // FF_DECORATIVE
        } else if (panose[0] == 2 && panose[3] == 9) {
            result.family = FF_MODERN;  // monospaced proportion
        } else if (panose[0] == 2 && panose[1] >= 11 && panose[1] <= 13) {
            result.family = FF_SWISS;  // sans-serif styles
        } else if (panose[0] == 2 && panose[1] >= 2 && panose[1] <= 10) {
            result.family = FF_ROMAN;
        }
    }
    // The face's fixed-width flag outranks PANOSE.
    if (result.fixedPitch) result.family = FF_MODERN;
    // RealizeFont divides by this sum to turn a cell height into an em size, so it must be
    // positive.
    if (result.winAscent + result.winDescent <= 0) {
        result.winAscent = result.unitsPerEm;
        result.winDescent = 0;
    }
    *metrics = result;
    return true;
}

}  // namespace pvw::text
