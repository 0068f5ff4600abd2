// The Windows language identifiers this layer knows, with the POSIX locale and the Windows locale
// name of each, and the reading of a POSIX locale setting (LANG, LC_*, LANGUAGE entries) into one
// of them.
#ifndef PVW_PLATFORM_KERNEL_LOCALE_TABLE_H
#define PVW_PLATFORM_KERNEL_LOCALE_TABLE_H

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace pvw::kernel {

struct LocaleEntry {
    LANGID language;
    // language_TERRITORY, with an @modifier where glibc names a script that way (sr_RS@latin).
    const char* posixName;
    const char16_t* windowsName;
};

// The language used when the settings name no language this layer knows, or the C/POSIX locale:
// Windows' own default user locale, English (United States).
inline constexpr LANGID kFallbackLanguage = 0x0409;

// The table entry of a language identifier. A neutral sublanguage (de, 0x0007) means the
// language's main country, as Windows resolves it. Null for an identifier not in the table.
const LocaleEntry* FindLocaleEntry(LANGID language);

// The table entry of a Windows locale name ("de-DE"), compared without regard to ASCII case. Null
// for a name not in the table.
const LocaleEntry* FindLocaleEntryByName(std::u16string_view name);

// Index of an entry in the table, for caches kept alongside it.
std::size_t LocaleEntryIndex(const LocaleEntry* entry);
std::size_t LocaleEntryCount();

// Reads a POSIX locale value ("de_DE.UTF-8", "fr_CA", "sr_RS@latin", "de", "C") as a language
// identifier. A language whose territory is not in the table falls back to the language's main
// country; "C", "POSIX" and unknown languages give kFallbackLanguage.
LANGID LanguageFromPosixLocale(std::string_view value);

}  // namespace pvw::kernel

#endif  // PVW_PLATFORM_KERNEL_LOCALE_TABLE_H
