// The font functions: CreateFontIndirectW, EnumFontFamiliesExW, and the queries of a DC's font
// GetTextCharset, GetTextFaceW and GetTextMetricsW. Fonts are realized on first use (dc_font.h).
//
// Each exported function has an untraced body and a traced entry: the entry costs one relaxed load
// while no test records calls or injects failures.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "dc_font.h"
#include "gdi/gdi_objects.h"
#include "installed_fonts.h"
#include "text_lock.h"
#include "trace/trace.h"

using pvw::gdi::DeviceContextObject;
using pvw::gdi::FontObject;
using pvw::text::FontOf;
using pvw::text::RealizedFont;

namespace {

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
    size_t faceLength = 0;
    while (faceLength < LF_FACESIZE && request->lfFaceName[faceLength] != 0) ++faceLength;
    const std::u16string_view face(request->lfFaceName, faceLength);
    const BYTE charset = request->lfCharSet;

    // A named family reports each of its styles, read from the faces' files now; every family at
    // once reports its regular face, from the records made with the font set. The callbacks run
    // without the engine lock: they may draw text themselves.
    std::shared_ptr<const pvw::text::InstalledFonts> fonts;
    std::vector<pvw::text::EnumerationEntry> styles;
    try {
        auto lock = pvw::text::EngineLock();
        fonts = pvw::text::CurrentFonts(true);
        if (fonts == nullptr) return 1;
        if (!face.empty()) {
            const pvw::text::FamilyRecord* named = fonts->FindFamily(face);
            if (named == nullptr) return 1;
            styles = pvw::text::StyleEntries(*named, face);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // With nothing enumerated the result is that of a callback that never stopped it.
    int result = 1;
    auto report = [&](const pvw::text::EnumerationEntry& entry) {
        if (charset != DEFAULT_CHARSET && entry.logFont.elfLogFont.lfCharSet != charset) {
            return true;
        }
        // The callback gets its own copies: it may scribble on them.
        ENUMLOGFONTEXW logFont = entry.logFont;
        NEWTEXTMETRICEXW metrics = entry.metrics;
        result = callback(&logFont.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&metrics),
                          entry.fontType, value);
        return result != 0;
    };
    if (!face.empty()) {
        for (const pvw::text::EnumerationEntry& entry : styles) {
            if (!report(entry)) return 0;
        }
        return result;
    }
    for (const pvw::text::FamilyRecord& family : fonts->families) {
        for (const pvw::text::EnumerationEntry& entry : family.entries) {
            if (!report(entry)) return 0;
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
