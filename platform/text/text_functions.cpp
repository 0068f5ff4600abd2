// The Windows text functions: font creation and enumeration, the text state of a DC, shaping
// (GetCharacterPlacementW), measuring and glyph output.
//
// The functions that use a DC's font hold the GDI table lock for their whole run: the DC, its
// font, its bitmap's pixels and the face caches stay valid and unshared meanwhile. Running out of
// memory while shaping or compositing gives the function's failure value; nothing else is caught,
// so a hardware fault translated into an exception (a bad pointer from the caller) reaches the
// caller as it would through gdi32.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "gdi/gdi_objects.h"
#include "text_engine.h"
#include "trace/trace.h"

using pvw::gdi::DeviceContextObject;
using pvw::gdi::FontObject;
using pvw::gdi::Rect;
using pvw::gdi::Surface;
using pvw::text::RealizedFont;
using pvw::text::ShapedRun;
using pvw::text::SizedFace;

namespace {

// The realized font of a DC, realizing it on first use. A stock font is realized again when the
// user's locale changed since, since its character set follows the locale. Caller holds the table
// lock.
RealizedFont* FontOf(const DeviceContextObject& dc) {
    FontObject* font = pvw::gdi::FindFont(dc.font);
    if (font == nullptr) return nullptr;
    if (font->realized == nullptr ||
        (font->stock && font->request.lfCharSet == DEFAULT_CHARSET &&
         font->realized->localeCharset != pvw::text::UserLocaleCharset())) {
        std::shared_ptr<RealizedFont> realized = pvw::text::RealizeFont(font->request, font->stock);
        if (realized == nullptr) return font->realized.get();
        font->realized = std::move(realized);
    }
    return font->realized.get();
}

int64_t RunWidth(SizedFace& face, const WORD* glyphs, size_t count, const INT* dx) {
    int64_t width = 0;
    for (size_t i = 0; i < count; ++i) width += dx != nullptr ? dx[i] : face.Advance(glyphs[i]);
    return width;
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return Rect{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
}

Rect FromRECT(const RECT& rect) { return Rect{rect.left, rect.top, rect.right, rect.bottom}; }

// Fills the cell's background when the DC's background mode is OPAQUE.
void FillCell(const DeviceContextObject& dc, const SizedFace& face, const Surface& surface,
              const Rect& clip, int64_t x, int64_t y, int64_t width) {
    if (dc.backgroundMode != OPAQUE) return;
    pvw::gdi::FillRect(surface, clip, ClampedRect(x, y, x + width, y + face.height),
                       pvw::gdi::PixelFromColor(dc.backgroundColor));
}

// Draws a composited run with its cell's top-left corner at (x, y) (after alignment).
void DrawRunImage(const DeviceContextObject& dc, const SizedFace& face, const Surface& surface,
                  const Rect& clip, int64_t x, int64_t y, const pvw::text::RunImage& run) {
    const int64_t left = x + run.left;
    const int64_t top = y + run.top;
    const bool inked = run.columns > 0 && left < clip.right && left + run.columns > clip.left &&
                       top < clip.bottom && top + run.rows > clip.top;
    if (dc.backgroundMode == OPAQUE) {
        FillCell(dc, face, surface, clip, x, y, run.width);
    } else if (!inked) {
        return;
    }
    if (inked) {
        pvw::gdi::BlendCoverage(surface, clip, static_cast<int>(left), static_cast<int>(top),
                                run.coverage.data(), run.columns, run.rows, run.columns,
                                pvw::gdi::PixelFromColor(dc.textColor));
    }
}

// Draws a glyph run glyph by glyph, with its cell's top-left corner at (x, y) (after alignment).
// advances: per glyph, or null for the glyphs' own. Caller holds the table lock.
void DrawRun(const DeviceContextObject& dc, SizedFace& face, const Surface& surface,
             const Rect& clip, int64_t x, int64_t y, const WORD* glyphs, size_t count,
             const INT* dx, int64_t width) {
    // The box the run can ink at all; a run outside the clip costs only this test.
    const Rect box = ClampedRect(x + face.inkLeft, y + face.inkTop, x + width + face.inkRight,
                                 y + face.inkBottom);
    const Rect visible = pvw::gdi::Intersect(box, clip);
    if (visible.empty()) return;
    FillCell(dc, face, surface, clip, x, y, width);
    if (!face.rendered) return;
    const uint32_t color = pvw::gdi::PixelFromColor(dc.textColor);
    const int64_t baseline = y + face.ascent;
    int64_t pen = x;
    for (size_t i = 0; i < count; ++i) {
        const int64_t advance = dx != nullptr ? dx[i] : face.Advance(glyphs[i]);
        // Glyphs wholly left or right of the visible box need no image.
        if (pen + face.inkRight > visible.left && pen + face.inkLeft < visible.right) {
            const pvw::text::GlyphImage& image = face.DrawnGlyph(glyphs[i]);
            if (image.coverage != nullptr) {
                const int64_t left = pen + image.left;
                const int64_t top = baseline - image.top;
                if (left < visible.right && left + image.width > visible.left &&
                    top < visible.bottom && top + image.rows > visible.top) {
                    pvw::gdi::BlendCoverage(surface, visible, static_cast<int>(left),
                                            static_cast<int>(top), image.coverage, image.width,
                                            image.rows, image.pitch, color);
                }
            }
        }
        pen += advance;
    }
}

// The underline and strikeout of a font that asks for them, across the run's advance.
void DrawLines(const DeviceContextObject& dc, const RealizedFont& font, const Surface& surface,
               const Rect& clip, int64_t x, int64_t y, int64_t width) {
    const SizedFace& face = *font.face;
    const uint32_t color = pvw::gdi::PixelFromColor(dc.textColor);
    if (font.metrics.tmUnderlined) {
        pvw::gdi::FillRect(surface, clip,
                           ClampedRect(x, y + face.underlineTop, x + width,
                                       y + face.underlineTop + face.underlineHeight),
                           color);
    }
    if (font.metrics.tmStruckOut) {
        pvw::gdi::FillRect(surface, clip,
                           ClampedRect(x, y + face.strikeoutTop, x + width,
                                       y + face.strikeoutTop + face.strikeoutHeight),
                           color);
    }
}

// The reference point per the DC's text alignment; TA_UPDATECP is not kept by this layer.
void Align(const DeviceContextObject& dc, const SizedFace& face, int64_t width, int64_t& x,
           int64_t& y) {
    const UINT align = dc.textAlign;
    if ((align & TA_CENTER) == TA_CENTER) {
        x -= width / 2;
    } else if ((align & TA_RIGHT) != 0) {
        x -= width;
    }
    if ((align & TA_BASELINE) == TA_BASELINE) {
        y -= face.ascent;
    } else if ((align & TA_BOTTOM) != 0) {
        y -= face.height;
    }
}

int CopyFaceName(const std::u16string& name, WCHAR* target, int count) {
    const int length = static_cast<int>(std::min<size_t>(name.size(), INT_MAX - 1));
    if (target == nullptr) return length + 1;
    if (count <= 0) return 0;
    const int copied = std::min(length, count - 1);
    std::copy_n(name.data(), copied, target);
    target[copied] = 0;
    return copied + 1;
}

}  // namespace

static HFONT CreateFontIndirectWUntraced(const LOGFONTW* font) {
    if (font == nullptr) return nullptr;
    std::unique_ptr<FontObject> object(new (std::nothrow) FontObject);
    if (object == nullptr) return nullptr;
    object->request = *font;
    // The font is realized when it is first used, as GDI does.
    auto lock = pvw::gdi::LockTable();
    return static_cast<HFONT>(pvw::gdi::AddObject(std::move(object)));
}

// Exceptions thrown by the callback pass through unchanged: a host that raises one out of its
// callback (running out of memory while recording an entry, say) catches it around this call, as
// it would around gdi32's.
static int EnumFontFamiliesExWUntraced(HDC dc, LPLOGFONTW request, FONTENUMPROCW callback,
                                       LPARAM value, DWORD) {
    if (request == nullptr || callback == nullptr) return 0;
    {
        auto lock = pvw::gdi::LockTable();
        if (pvw::gdi::FindDeviceContext(dc) == nullptr) return 0;
    }
    std::shared_ptr<const pvw::text::InstalledFonts> fonts;
    {
        auto lock = pvw::text::EngineLock();
        fonts = pvw::text::CurrentFonts(true);
    }
    if (fonts == nullptr) return 1;
    size_t faceLength = 0;
    while (faceLength < LF_FACESIZE && request->lfFaceName[faceLength] != 0) ++faceLength;
    const std::u16string_view face(request->lfFaceName, faceLength);
    const BYTE charset = request->lfCharSet;

    const pvw::text::FamilyRecord* only = nullptr;
    if (!face.empty()) {
        try {
            only = fonts->FindFamily(face);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (only == nullptr) return 1;
    }
    // With nothing enumerated the result is that of a callback that never stopped it.
    int result = 1;
    for (const pvw::text::FamilyRecord& family : fonts->families) {
        if (only != nullptr && &family != only) continue;
        for (const pvw::text::EnumerationEntry& entry : family.entries) {
            if (charset != DEFAULT_CHARSET && entry.logFont.elfLogFont.lfCharSet != charset) {
                continue;
            }
            // The callback gets its own copies: it may scribble on them.
            ENUMLOGFONTEXW logFont = entry.logFont;
            NEWTEXTMETRICEXW metrics = entry.metrics;
            result = callback(&logFont.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&metrics),
                              entry.fontType, value);
            if (result == 0) return 0;
        }
    }
    return result;
}

static int GetTextCharsetUntraced(HDC dc) {
    auto lock = pvw::gdi::LockTable();
    const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
    if (record == nullptr) return DEFAULT_CHARSET;
    const RealizedFont* font = FontOf(*record);
    return font == nullptr ? DEFAULT_CHARSET : font->metrics.tmCharSet;
}

int WINAPI GetTextFaceW(HDC dc, int count, LPWSTR face) {
    auto lock = pvw::gdi::LockTable();
    const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
    if (record == nullptr) return 0;
    const RealizedFont* font = FontOf(*record);
    if (font == nullptr) return 0;
    return CopyFaceName(font->faceName, face, count);
}

BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
    if (metrics == nullptr) return FALSE;
    auto lock = pvw::gdi::LockTable();
    const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
    if (record == nullptr) return FALSE;
    const RealizedFont* font = FontOf(*record);
    if (font == nullptr) return FALSE;
    *metrics = font->metrics;
    return TRUE;
}

namespace {
// GetCharacterPlacementW's work; false when it failed (a zero extent is no failure).
bool Place(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results, DWORD flags,
           DWORD* extent);
}  // namespace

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
bool Place(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results, DWORD flags,
           DWORD* extent) {
    try {
        if (count < 0 || (count > 0 && text == nullptr)) return false;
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
        if ((flags & GCP_MAXEXTENT) != 0 && maxExtent >= 0 && width > maxExtent) {
            // Only the clusters that fit within the extent are returned.
            int64_t pen = 0;
            size_t fitting = 0;
            while (fitting < glyphs && pen + face.Advance(run.glyphs[fitting]) <= maxExtent) {
                pen += face.Advance(run.glyphs[fitting]);
                ++fitting;
            }
            while (fitting > 0 && fitting < glyphs &&
                   run.clusters[fitting] == run.clusters[fitting - 1]) {
                pen -= face.Advance(run.glyphs[--fitting]);
            }
            characters = fitting < glyphs ? run.clusters[fitting] : characters;
            glyphs = fitting;
            width = pen;
        }
        if (results != nullptr) {
            const size_t capacity = results->nGlyphs;
            const size_t filled = std::min(glyphs, capacity);
            if (results->lpGlyphs != nullptr) {
                std::memcpy(results->lpGlyphs, run.glyphs.data(), filled * sizeof(WORD));
            }
            if (results->lpDx != nullptr) {
                for (size_t i = 0; i < filled; ++i) results->lpDx[i] = face.Advance(run.glyphs[i]);
            }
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
                    while (glyph < glyphs && run.clusters[glyph] < i)
                        pen += face.Advance(run.glyphs[glyph++]);
                    results->lpCaretPos[i] = ClampToInt(pen);
                }
            }
            results->nGlyphs = static_cast<UINT>(filled);
            results->nMaxFit = static_cast<int>(std::min<size_t>(characters, INT_MAX));
        }
        const auto low = static_cast<DWORD>(std::clamp<int64_t>(width, 0, 0xFFFF));
        const auto high = static_cast<DWORD>(std::clamp(face.height, 0, 0xFFFF));
        *extent = (high << 16) | low;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
}  // namespace

static BOOL GetTextExtentPointIUntraced(HDC dc, LPWORD glyphs, int count, LPSIZE size) {
    if (size == nullptr || count < 0 || (count > 0 && glyphs == nullptr)) return FALSE;
    auto lock = pvw::gdi::LockTable();
    const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
    if (record == nullptr) return FALSE;
    RealizedFont* font = FontOf(*record);
    if (font == nullptr) return FALSE;
    try {
        size->cx = ClampToInt(RunWidth(*font->face, glyphs, static_cast<size_t>(count), nullptr));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    size->cy = font->face->height;
    return TRUE;
}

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
        size->cy = font->face->height;
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

static BOOL ExtTextOutWUntraced(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                                UINT count, const INT* dx) {
    try {
        if (count > 0 && text == nullptr) return FALSE;
        if (count > INT_MAX) return FALSE;
        auto lock = pvw::gdi::LockTable();
        const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
        if (record == nullptr) return FALSE;
        RealizedFont* font = FontOf(*record);
        if (font == nullptr) return FALSE;
        SizedFace& face = *font->face;
        const Surface surface = pvw::gdi::TargetSurface(*record);
        Rect clip = pvw::gdi::DrawingClip(*record, surface);
        if (rect != nullptr && (options & ETO_OPAQUE) != 0) {
            pvw::gdi::FillRect(surface, clip, FromRECT(*rect),
                               pvw::gdi::PixelFromColor(record->backgroundColor));
        }
        if (rect != nullptr && (options & ETO_CLIPPED) != 0) {
            clip = pvw::gdi::Intersect(clip, FromRECT(*rect));
        }
        if (count == 0 || clip.empty()) return TRUE;

        const WORD* glyphs = nullptr;
        size_t glyphCount = 0;
        if ((options & ETO_GLYPH_INDEX) != 0) {
            glyphs = reinterpret_cast<const WORD*>(text);
            glyphCount = count;
        } else {
            const ShapedRun& run = face.Shape(text, count);
            glyphs = run.glyphs.data();
            glyphCount = run.glyphs.size();
        }
        int64_t left = x;
        int64_t top = y;
        if (dx == nullptr) {
            // The common case: a run drawn before is one lookup and one blend.
            if (const pvw::text::RunImage* run = face.Run(glyphs, glyphCount)) {
                Align(*record, face, run->width, left, top);
                DrawRunImage(*record, face, surface, clip, left, top, *run);
                if (font->metrics.tmUnderlined || font->metrics.tmStruckOut) {
                    DrawLines(*record, *font, surface, clip, left, top, run->width);
                }
                return TRUE;
            }
        }

        // Per-glyph advances: dx for glyph indices; for a string, each cluster advances by the sum
        // of its characters' dx.
        const INT* advances = nullptr;
        std::vector<INT> clusterAdvances;
        if (dx != nullptr && (options & ETO_GLYPH_INDEX) != 0) {
            advances = dx;
        } else if (dx != nullptr) {
            const ShapedRun& run = face.Shape(text, count);
            try {
                clusterAdvances.assign(glyphCount, 0);
            } catch (const std::bad_alloc&) {
                return FALSE;
            }
            for (size_t i = 0; i < glyphCount; ++i) {
                const size_t end = i + 1 < glyphCount ? run.clusters[i + 1] : count;
                for (size_t unit = run.clusters[i]; unit < end && unit < count; ++unit) {
                    clusterAdvances[i] += dx[unit];
                }
            }
            advances = clusterAdvances.data();
        }
        const int64_t width = RunWidth(face, glyphs, glyphCount, advances);
        Align(*record, face, width, left, top);
        DrawRun(*record, face, surface, clip, left, top, glyphs, glyphCount, advances, width);
        if (font->metrics.tmUnderlined || font->metrics.tmStruckOut) {
            DrawLines(*record, *font, surface, clip, left, top, width);
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    if (count < 0) return FALSE;
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

// Traced entries: one relaxed load while no test records calls or injects failures.

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
    if (!pvw::trace::Engaged()) return CreateFontIndirectWUntraced(font);
    pvw::trace::Call call("CreateFontIndirectW");
    const HFONT result = call.injected() ? nullptr : CreateFontIndirectWUntraced(font);
    if (font == nullptr) {
        call.Add("(null) -> %s", call.Handle(result).c_str());
        return result;
    }
    size_t faceLength = 0;
    while (faceLength < LF_FACESIZE && font->lfFaceName[faceLength] != 0) ++faceLength;
    call.Add(
        "(height=%d, width=%d, escapement=%d, orientation=%d, weight=%d, italic=%u, "
        "underline=%u, strikeout=%u, charset=%u, outprecision=%u, clipprecision=%u, "
        "quality=%u, pitchandfamily=0x%02X, face=%s) -> %s",
        font->lfHeight, font->lfWidth, font->lfEscapement, font->lfOrientation, font->lfWeight,
        font->lfItalic, font->lfUnderline, font->lfStrikeOut, font->lfCharSet, font->lfOutPrecision,
        font->lfClipPrecision, font->lfQuality, font->lfPitchAndFamily,
        pvw::trace::Call::Utf8(font->lfFaceName, faceLength).c_str(), call.Handle(result).c_str());
    return result;
}

namespace {
// Stands between the enumeration and the caller's callback while a call is recorded, to count the
// callbacks and keep the last answer. The callback's own calls are the caller's again.
struct CountedEnumeration {
    FONTENUMPROCW callback;
    LPARAM value;
    unsigned calls = 0;
    int last = 0;

    static int CALLBACK Forward(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type,
                                LPARAM self) {
        auto& counted = *reinterpret_cast<CountedEnumeration*>(self);
        ++counted.calls;
        pvw::trace::CallbackScope scope;
        counted.last = counted.callback(font, metrics, type, counted.value);
        return counted.last;
    }
};
}  // namespace

int WINAPI EnumFontFamiliesExW(HDC dc, LPLOGFONTW request, FONTENUMPROCW callback, LPARAM value,
                               DWORD flags) {
    if (!pvw::trace::Engaged()) {
        return EnumFontFamiliesExWUntraced(dc, request, callback, value, flags);
    }
    pvw::trace::Call call("EnumFontFamiliesExW");
    CountedEnumeration counted{callback, value};
    int result = 0;
    if (!call.injected()) {
        // A callback that escapes with an exception still leaves the record to End.
        result = callback == nullptr
                     ? EnumFontFamiliesExWUntraced(dc, request, callback, value, flags)
                     : EnumFontFamiliesExWUntraced(dc, request, &CountedEnumeration::Forward,
                                                   reinterpret_cast<LPARAM>(&counted), flags);
    }
    if (request == nullptr) {
        call.Add("(%s, null) -> %d", call.Handle(dc).c_str(), result);
        return result;
    }
    size_t faceLength = 0;
    while (faceLength < LF_FACESIZE && request->lfFaceName[faceLength] != 0) ++faceLength;
    call.Add("(%s, charset=%u, face=%s, pitchandfamily=0x%02X, flags=%u) -> %d callbacks=%u",
             call.Handle(dc).c_str(), request->lfCharSet,
             pvw::trace::Call::Utf8(request->lfFaceName, faceLength).c_str(),
             request->lfPitchAndFamily, flags, result, counted.calls);
    if (counted.calls != 0) call.Add(" last=%d", counted.last);
    return result;
}

int WINAPI GetTextCharset(HDC dc) {
    if (!pvw::trace::Engaged()) return GetTextCharsetUntraced(dc);
    pvw::trace::Call call("GetTextCharset");
    const int result = GetTextCharsetUntraced(dc);
    call.Add("(%s) -> %d", call.Handle(dc).c_str(), result);
    return result;
}

DWORD WINAPI GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent,
                                    LPGCP_RESULTSW results, DWORD flags) {
    if (!pvw::trace::Engaged()) {
        return GetCharacterPlacementWUntraced(dc, text, count, maxExtent, results, flags);
    }
    pvw::trace::Call call("GetCharacterPlacementW");
    const long long glyphsIn = results == nullptr ? -1 : static_cast<long long>(results->nGlyphs);
    // Windows leaves the request as it was when the call fails: nGlyphs untouched, no slot written.
    const DWORD result = call.injected() ? 0
                                         : GetCharacterPlacementWUntraced(
                                               dc, text, count, maxExtent, results, flags);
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

BOOL WINAPI GetTextExtentPointI(HDC dc, LPWORD glyphs, int count, LPSIZE size) {
    if (!pvw::trace::Engaged()) return GetTextExtentPointIUntraced(dc, glyphs, count, size);
    pvw::trace::Call call("GetTextExtentPointI");
    const BOOL result =
        call.injected() ? FALSE : GetTextExtentPointIUntraced(dc, glyphs, count, size);
    call.Add("(%s, count=%d) -> %d", call.Handle(dc).c_str(), count, result);
    if (size != nullptr) call.Add(" size=%dx%d", size->cx, size->cy);
    return result;
}

BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                        UINT count, const INT* dx) {
    if (!pvw::trace::Engaged())
        return ExtTextOutWUntraced(dc, x, y, options, rect, text, count, dx);
    pvw::trace::Call call("ExtTextOutW");
    const BOOL result =
        call.injected() ? FALSE : ExtTextOutWUntraced(dc, x, y, options, rect, text, count, dx);
    call.Add("(%s, x=%d, y=%d, options=0x%X, ", call.Handle(dc).c_str(), x, y, options);
    if (rect == nullptr) {
        call.Add("rect=none");
    } else {
        call.Add("rect=(%d, %d, %d, %d)", rect->left, rect->top, rect->right, rect->bottom);
    }
    call.Add(", count=%u, dx=%s) -> %d", count, dx == nullptr ? "none" : "given", result);
    return result;
}
