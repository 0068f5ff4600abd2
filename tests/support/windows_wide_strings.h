// The tests write wide text as char16_t literals, the platform layer's WCHAR. Windows' WCHAR is
// wchar_t: the same size and encoding, but another type. These forms of the wide calls the tests
// make take char16_t text, so that the same test sources build against the Windows headers. (Forced
// into the Windows build of the platform's tests.)
#ifndef PVW_TESTS_SUPPORT_WINDOWS_WIDE_STRINGS_H
#define PVW_TESTS_SUPPORT_WINDOWS_WIDE_STRINGS_H

#ifdef __cplusplus
#include <stdlib.h>
#include <windows.h>

inline const WCHAR* PvwWide(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

inline BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const char16_t* text,
                        UINT count, const INT* dx) {
    return ExtTextOutW(dc, x, y, options, rect, PvwWide(text), count, dx);
}
inline BOOL TextOutW(HDC dc, int x, int y, const char16_t* text, int count) {
    return TextOutW(dc, x, y, PvwWide(text), count);
}
inline BOOL GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, SIZE* size) {
    return GetTextExtentPoint32W(dc, PvwWide(text), count, size);
}
inline DWORD GetCharacterPlacementW(HDC dc, const char16_t* text, int count, int maxExtent,
                                    GCP_RESULTSW* results, DWORD flags) {
    return GetCharacterPlacementW(dc, PvwWide(text), count, maxExtent, results, flags);
}
// Null text keeps the Windows form.
inline BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, decltype(nullptr),
                        UINT count, const INT* dx) {
    return ExtTextOutW(dc, x, y, options, rect, static_cast<LPCWSTR>(nullptr), count, dx);
}
inline DWORD GetCharacterPlacementW(HDC dc, decltype(nullptr), int count, int maxExtent,
                                    GCP_RESULTSW* results, DWORD flags) {
    return GetCharacterPlacementW(dc, static_cast<LPCWSTR>(nullptr), count, maxExtent, results,
                                  flags);
}
inline double _wtof(const char16_t* text) { return _wtof(PvwWide(text)); }
inline double _wtof(decltype(nullptr)) { return _wtof(static_cast<const WCHAR*>(nullptr)); }
inline double _wtof_l(const char16_t* text, _locale_t locale) {
    return _wtof_l(PvwWide(text), locale);
}
#endif

#endif  // PVW_TESTS_SUPPORT_WINDOWS_WIDE_STRINGS_H
