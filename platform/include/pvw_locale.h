// Extras of this platform layer for a host that paints for several users from one process: a
// preview server that paints each request in the interface language and regional format the
// request names. No Windows function has these names: on Windows each user has a session of their
// own, and a host cannot make GetUserDefaultLCID answer otherwise for one thread.
#ifndef PVW_PLATFORM_LOCALE_H
#define PVW_PLATFORM_LOCALE_H

#include <windows.h>

PVW_BEGIN_C
// Makes the calling thread see `locale` as the user's regional format (GetUserDefaultLCID, and so
// the answers of GetLocaleInfoW for LOCALE_USER_DEFAULT) and `uiLanguage` as the user's interface
// language (GetUserDefaultUILanguage), in place of what the environment says. Either may be 0:
// that one follows the environment again, as it does on every thread that never set it. Other
// threads and the environment are not touched. The setting lasts until the thread sets another or
// ends. Returns FALSE with ERROR_INVALID_PARAMETER, and changes nothing, when either names a
// language this layer does not know or carries a sort identifier.
PVW_API BOOL WINAPI PvwSetThreadUserLocale(LCID locale, LANGID uiLanguage);
// The calling thread's setting, 0 where it follows the environment. Either pointer may be null.
PVW_API void WINAPI PvwGetThreadUserLocale(LCID* locale, LANGID* uiLanguage);
// The language identifier of a Windows locale name ("de-DE", "ja-JP"), compared without regard to
// case, for a host that receives names. 0 with ERROR_INVALID_PARAMETER for a null name or one this
// layer does not know: no fallback, so that a host can refuse a name it cannot honour.
PVW_API LANGID WINAPI PvwLanguageFromLocaleName(LPCWSTR name);
PVW_END_C

#endif  // PVW_PLATFORM_LOCALE_H
