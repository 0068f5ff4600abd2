#include "preview/text/glyph_text.h"

#include <boost/checked_delete.hpp>
#include <cstddef>
#include <stdexcept>

// The choice of counting this unit saw (see glyph_text.h).
extern "C" const char PVW_GLYPH_BUFFER_COUNTS = 0;

namespace {

// Shapes text into glyph indices of the selected font; returns how many glyphs the placement call
// reported (0 for an empty text, without any GDI call).
UINT ShapeGlyphs(HDC dc, const WideString& text, GlyphBuffer& glyphs) {
    const std::size_t length = text.size();
    if (length == 0) return 0;

    WORD* slots = new WORD[length];  // not cleared: the placement call fills what it reports
    // shared_array frees the slots itself when its counter cannot be allocated.
    glyphs = GlyphBuffer(slots, boost::checked_array_deleter<WORD>());
    if (!glyphs) throw std::runtime_error("Bad Allocation");

    GCP_RESULTSW request = {};
    request.lStructSize = sizeof(request);
    request.lpOutString = nullptr;
    request.lpOrder = nullptr;
    request.lpDx = nullptr;
    request.lpCaretPos = nullptr;
    request.lpClass = nullptr;
    request.lpGlyphs = reinterpret_cast<LPWSTR>(glyphs.get());
    request.nGlyphs = static_cast<UINT>(length);
    request.nMaxFit = 0;
    // Glyph indices only: no reordering, kerning or ligatures, and no maximum extent. What is drawn
    // or measured is the glyph count the call leaves. A call that fails (result 0: a successful one
    // reports the run's extent, whose height is never 0 for a non-empty text) may leave nGlyphs
    // untouched over slots it never wrote; those are never drawn.
    const DWORD placed = GetCharacterPlacementW(dc, text.c_str(), static_cast<int>(length), 0,
                                                &request, GCP_GLYPHSHAPE);
    if (placed == 0) return 0;
    // Never trust a count beyond the slots handed over.
    return request.nGlyphs <= length ? request.nGlyphs : static_cast<UINT>(length);
}

}  // namespace

bool DrawGlyphText(HDC dc, int x, int y, const WideString& text) {
    GlyphBuffer glyphs;
    const UINT count = ShapeGlyphs(dc, text, glyphs);
    if (count == 0) return false;
    return ExtTextOutW(dc, x, y, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(glyphs.get()),
                       count, nullptr) != 0;
}

SIZE MeasureGlyphText(HDC dc, const WideString& text) {
    SIZE extent = {0, 0};
    GlyphBuffer glyphs;
    const UINT count = ShapeGlyphs(dc, text, glyphs);
    if (count == 0) return extent;
    GetTextExtentPointI(dc, glyphs.get(), static_cast<int>(count), &extent);
    return extent;
}
