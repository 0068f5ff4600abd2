// The measuring functions: GetCharacterPlacementW (shaping a string into glyph indices, advances
// and carets), GetTextExtentPoint32W and GetTextExtentPointI.
//
// They hold the GDI table lock for their whole run: the DC, its font and the face caches stay
// valid and unshared meanwhile. Running out of memory while shaping gives the function's failure
// value.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "dc_font.h"
#include "gdi/gdi_objects.h"
#include "int_range.h"
#include "trace/trace.h"

using pvw::gdi::DeviceContextObject;
using pvw::text::ClampToInt;
using pvw::text::FontOf;
using pvw::text::RealizedFont;
using pvw::text::ShapedRun;
using pvw::text::SizedFace;

namespace {
// GetCharacterPlacementW's work; false when it failed (a zero extent is no failure).
bool Place(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results, DWORD flags,
           DWORD* extent);
}  // namespace

// Turns Place's success flag into the single DWORD callers see. Zero comes back both for a failure
// and for an empty string, so Place reports failure separately and only a real failure takes the
// branch below.
static DWORD GetCharacterPlacementWUntraced(HDC dc, LPCWSTR text, int count, int maxExtent,
                                            LPGCP_RESULTSW results, DWORD flags) {
    // A failed call places no glyphs: a caller that reads nGlyphs without testing the result
    // then draws nothing rather than whatever its glyph buffer held.
    DWORD extent = 0;
    if (!Place(dc, text, count, maxExtent, results, flags, &extent)) {
        if (results != nullptr) results->nGlyphs = 0;
        return 0;
    }
    return extent;
}

namespace {
// Shapes the whole string first, then trims the glyphs to maxExtent if asked, then fills whichever
// result arrays the caller supplied, and last packs the size. The extent is written only at the
// very end, so the caller must set it to zero beforehand for the empty string.
bool Place(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results, DWORD flags,
           DWORD* extent) {
    try {
        if (count < 0 || (count > 0 && text == nullptr)) return false;
        // Must stay held to the end: run and face below are references to data that this lock
        // serializes.
        auto lock = pvw::gdi::LockTable();
        const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
        if (record == nullptr) return false;
        RealizedFont* font = FontOf(*record);
        if (font == nullptr) return false;
        SizedFace& face = *font->face;
        if (count == 0) {
            if (results != nullptr) results->nGlyphs = 0;
            return true;
        }
        const ShapedRun& run = face.Shape(text, static_cast<size_t>(count));
        size_t glyphs = run.glyphs.size();
        size_t characters = static_cast<size_t>(count);
        int64_t width = run.width;
        // A negative maxExtent means no limit even with the flag set, while zero is a real limit.
        if ((flags & GCP_MAXEXTENT) != 0 && maxExtent >= 0 && width > maxExtent) {
            // Only the clusters that fit within the extent are returned.
            int64_t pen = 0;
            size_t fitting = 0;
            // A glyph ending exactly on the limit still fits. With advances 10, 10, 10 and
            // maxExtent 25 the loop stops at fitting 2 and pen 20.
            while (fitting < glyphs && pen + face.Advance(run.glyphs[fitting]) <= maxExtent) {
                pen += face.Advance(run.glyphs[fitting]);
                ++fitting;
            }
            // A cut inside a cluster would return part of a character's glyphs, so the cut moves
            // back to the cluster's start. With clusters 0, 1, 1 and fitting 2, glyph 2 shares
            // cluster 1 with glyph 1, so fitting drops to 1.
            while (fitting > 0 && fitting < glyphs &&
                   run.clusters[fitting] == run.clusters[fitting - 1]) {
                pen -= face.Advance(run.glyphs[--fitting]);
            }
            // The first glyph left out names the first character left out, so its cluster index is
            // also the number of characters kept.
            characters = fitting < glyphs ? run.clusters[fitting] : characters;
            glyphs = fitting;
            width = pen;
        }
        if (results != nullptr) {
            // On input nGlyphs is the room in the caller's arrays. It has to be read here, before
            // the count of glyphs written replaces it below.
            const size_t capacity = results->nGlyphs;
            const size_t filled = std::min(glyphs, capacity);
            if (results->lpGlyphs != nullptr) {
                std::memcpy(results->lpGlyphs, run.glyphs.data(), filled * sizeof(WORD));
            }
            if (results->lpDx != nullptr) {
                for (size_t i = 0; i < filled; ++i) results->lpDx[i] = face.Advance(run.glyphs[i]);
            }
            // Arrays indexed by character are bounded separately from those indexed by glyph,
            // since shaping can make the two counts differ. Three characters shaped into two
            // glyphs with room for three give filled 2 and units 3.
            const size_t units = std::min(characters, capacity);
            if (results->lpOutString != nullptr) std::copy_n(text, units, results->lpOutString);
            if (results->lpOrder != nullptr) {
                for (size_t i = 0; i < units; ++i) results->lpOrder[i] = static_cast<UINT>(i);
            }
            if (results->lpCaretPos != nullptr) {
                // Each character's caret sits where its cluster's first glyph starts.
                int64_t pen = 0;
                size_t glyph = 0;
                for (size_t i = 0; i < units; ++i) {
                    // The pen and glyph index carry over between characters, so all carets take
                    // one pass over the glyphs.
                    while (glyph < glyphs && run.clusters[glyph] < i)
                        pen += face.Advance(run.glyphs[glyph++]);
                    results->lpCaretPos[i] = ClampToInt(pen);
                }
            }
            results->nGlyphs = static_cast<UINT>(filled);
            results->nMaxFit = static_cast<int>(std::min<size_t>(characters, INT_MAX));
        }
        // Each half is limited to 16 bits so that a wide run cannot spill into the height. Width
        // 300 and height 16 pack to 0x0010012C; a width of 70000 is reported as 0xFFFF.
        const auto low = static_cast<DWORD>(std::clamp<int64_t>(width, 0, 0xFFFF));
        const auto high = static_cast<DWORD>(std::clamp(face.height, 0, 0xFFFF));
        *extent = (high << 16) | low;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
}  // namespace

// Measures glyph indices as given, without shaping, by summing the face's own advances. A null
// glyph array is accepted when count is zero.
static BOOL GetTextExtentPointIUntraced(HDC dc, LPWORD glyphs, int count, LPSIZE size) {
    if (size == nullptr || count < 0 || (count > 0 && glyphs == nullptr)) return FALSE;
    auto lock = pvw::gdi::LockTable();
    const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
    if (record == nullptr) return FALSE;
    RealizedFont* font = FontOf(*record);
    if (font == nullptr) return FALSE;
    try {
        // If Width throws, the assignment never happens, so the caller's size is left untouched on
        // failure.
        size->cx = ClampToInt(font->face->Width(glyphs, static_cast<size_t>(count), nullptr));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    size->cy = font->face->height;
    return TRUE;
}

// Takes the width from the shaped run, so it agrees with what GetCharacterPlacementW reports for
// an untrimmed string, except that it is not cut to 16 bits.
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
    try {
        if (size == nullptr || count < 0 || (count > 0 && text == nullptr)) return FALSE;
        auto lock = pvw::gdi::LockTable();
        const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
        if (record == nullptr) return FALSE;
        RealizedFont* font = FontOf(*record);
        if (font == nullptr) return FALSE;
        const int64_t width =
            count == 0 ? 0 : font->face->Shape(text, static_cast<size_t>(count)).width;
        size->cx = ClampToInt(width);
        // An empty string still gets the font's height, with a width of zero.
        size->cy = font->face->height;
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

DWORD WINAPI GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent,
                                    LPGCP_RESULTSW results, DWORD flags) {
    if (!pvw::trace::Engaged()) {
        return GetCharacterPlacementWUntraced(dc, text, count, maxExtent, results, flags);
    }
    pvw::trace::Call call("GetCharacterPlacementW");
    // Captured before the call because the call overwrites nGlyphs; -1 in the trace marks a null
    // results pointer.
    const long long glyphsIn = results == nullptr ? -1 : static_cast<long long>(results->nGlyphs);
    // Windows leaves the request as it was when the call fails: nGlyphs untouched, no slot written.
    const DWORD result = call.injected() ? 0
                                         : GetCharacterPlacementWUntraced(
                                               dc, text, count, maxExtent, results, flags);
    // A negative count is logged as it came, but the text is then converted with length zero,
    // because a cast to size_t would make it huge.
    call.Add("(%s, %s, count=%d, maxextent=%d, flags=0x%X", call.Handle(dc).c_str(),
             pvw::trace::Call::Utf8(text, count > 0 ? static_cast<size_t>(count) : 0).c_str(),
             count, maxExtent, flags);
    if (results == nullptr) {
        call.Add(", null) -> 0x%08X", result);
    } else {
        call.Add(", nglyphs=%lld->%u) -> 0x%08X", glyphsIn, results->nGlyphs, result);
    }
    return result;
}

// With tracing off this is a plain forward. With it on, an injected failure skips the measuring
// altogether and returns FALSE.
BOOL WINAPI GetTextExtentPointI(HDC dc, LPWORD glyphs, int count, LPSIZE size) {
    if (!pvw::trace::Engaged()) return GetTextExtentPointIUntraced(dc, glyphs, count, size);
    pvw::trace::Call call("GetTextExtentPointI");
    const BOOL result =
        call.injected() ? FALSE : GetTextExtentPointIUntraced(dc, glyphs, count, size);
    call.Add("(%s, count=%d) -> %d", call.Handle(dc).c_str(), count, result);
    if (size != nullptr) call.Add(" size=%dx%d", size->cx, size->cy);
    return result;
}
