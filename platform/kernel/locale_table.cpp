/*
 * Maps between Windows language identifiers, Windows locale names and POSIX locale names through
 * one constant table. Identifier and Windows name lookups scan the table and return a pointer to a
 * row, or null when nothing matches; a POSIX setting is split into its parts, scored against the
 * rows and always yields an identifier, the fallback if need be. The scans run from the top, so
 * the order of rows decides ties. Nothing here changes at run time, so the row pointers stay valid
 * and calls from several threads share no mutable state.
 */
#include "kernel/locale_table.h"

#include <algorithm>
#include <array>

namespace pvw::kernel {
namespace {

// The first entry of each language is the one its neutral identifier and a bare language setting
// ("de") resolve to.
constexpr std::array kLocales{
    // English
    LocaleEntry{0x0409, "en_US", u"en-US"},
    LocaleEntry{0x0809, "en_GB", u"en-GB"},
    LocaleEntry{0x0C09, "en_AU", u"en-AU"},
    LocaleEntry{0x1009, "en_CA", u"en-CA"},
    LocaleEntry{0x1409, "en_NZ", u"en-NZ"},
    LocaleEntry{0x1809, "en_IE", u"en-IE"},
    LocaleEntry{0x1C09, "en_ZA", u"en-ZA"},
    LocaleEntry{0x3409, "en_PH", u"en-PH"},
    LocaleEntry{0x4009, "en_IN", u"en-IN"},
    LocaleEntry{0x4809, "en_SG", u"en-SG"},
    // German
    LocaleEntry{0x0407, "de_DE", u"de-DE"},
    LocaleEntry{0x0807, "de_CH", u"de-CH"},
    LocaleEntry{0x0C07, "de_AT", u"de-AT"},
    LocaleEntry{0x1007, "de_LU", u"de-LU"},
    LocaleEntry{0x1407, "de_LI", u"de-LI"},
    // French
    LocaleEntry{0x040C, "fr_FR", u"fr-FR"},
    LocaleEntry{0x080C, "fr_BE", u"fr-BE"},
    LocaleEntry{0x0C0C, "fr_CA", u"fr-CA"},
    LocaleEntry{0x100C, "fr_CH", u"fr-CH"},
    LocaleEntry{0x140C, "fr_LU", u"fr-LU"},
    LocaleEntry{0x180C, "fr_MC", u"fr-MC"},
    // Italian, Spanish, Portuguese, Dutch
    LocaleEntry{0x0410, "it_IT", u"it-IT"},
    LocaleEntry{0x0810, "it_CH", u"it-CH"},
    LocaleEntry{0x0C0A, "es_ES", u"es-ES"},
    LocaleEntry{0x080A, "es_MX", u"es-MX"},
    LocaleEntry{0x240A, "es_CO", u"es-CO"},
    LocaleEntry{0x280A, "es_PE", u"es-PE"},
    LocaleEntry{0x2C0A, "es_AR", u"es-AR"},
    LocaleEntry{0x340A, "es_CL", u"es-CL"},
    LocaleEntry{0x540A, "es_US", u"es-US"},
    LocaleEntry{0x0416, "pt_BR", u"pt-BR"},
    LocaleEntry{0x0816, "pt_PT", u"pt-PT"},
    LocaleEntry{0x0413, "nl_NL", u"nl-NL"},
    LocaleEntry{0x0813, "nl_BE", u"nl-BE"},
    // Nordic
    LocaleEntry{0x0406, "da_DK", u"da-DK"},
    LocaleEntry{0x041D, "sv_SE", u"sv-SE"},
    LocaleEntry{0x081D, "sv_FI", u"sv-FI"},
    LocaleEntry{0x0414, "nb_NO", u"nb-NO"},
    LocaleEntry{0x0414, "no_NO", u"nb-NO"},  // glibc's older name for Bokmål
    LocaleEntry{0x0814, "nn_NO", u"nn-NO"},
    LocaleEntry{0x040B, "fi_FI", u"fi-FI"},
    LocaleEntry{0x040F, "is_IS", u"is-IS"},
    // Central, eastern and south-eastern Europe
    LocaleEntry{0x0415, "pl_PL", u"pl-PL"},
    LocaleEntry{0x0405, "cs_CZ", u"cs-CZ"},
    LocaleEntry{0x041B, "sk_SK", u"sk-SK"},
    LocaleEntry{0x040E, "hu_HU", u"hu-HU"},
    LocaleEntry{0x0424, "sl_SI", u"sl-SI"},
    LocaleEntry{0x041A, "hr_HR", u"hr-HR"},
    LocaleEntry{0x281A, "sr_RS", u"sr-Cyrl-RS"},
    LocaleEntry{0x241A, "sr_RS@latin", u"sr-Latn-RS"},
    LocaleEntry{0x042F, "mk_MK", u"mk-MK"},
    LocaleEntry{0x041C, "sq_AL", u"sq-AL"},
    LocaleEntry{0x0418, "ro_RO", u"ro-RO"},
    LocaleEntry{0x0402, "bg_BG", u"bg-BG"},
    LocaleEntry{0x0408, "el_GR", u"el-GR"},
    LocaleEntry{0x0419, "ru_RU", u"ru-RU"},
    LocaleEntry{0x0422, "uk_UA", u"uk-UA"},
    LocaleEntry{0x0423, "be_BY", u"be-BY"},
    LocaleEntry{0x0425, "et_EE", u"et-EE"},
    LocaleEntry{0x0426, "lv_LV", u"lv-LV"},
    LocaleEntry{0x0427, "lt_LT", u"lt-LT"},
    LocaleEntry{0x041F, "tr_TR", u"tr-TR"},
    // Western Europe's smaller languages
    LocaleEntry{0x0403, "ca_ES", u"ca-ES"},
    LocaleEntry{0x042D, "eu_ES", u"eu-ES"},
    LocaleEntry{0x0456, "gl_ES", u"gl-ES"},
    LocaleEntry{0x083C, "ga_IE", u"ga-IE"},
    LocaleEntry{0x0452, "cy_GB", u"cy-GB"},
    LocaleEntry{0x043A, "mt_MT", u"mt-MT"},
    LocaleEntry{0x046E, "lb_LU", u"lb-LU"},
    // East Asia
    LocaleEntry{0x0411, "ja_JP", u"ja-JP"},
    LocaleEntry{0x0412, "ko_KR", u"ko-KR"},
    LocaleEntry{0x0804, "zh_CN", u"zh-CN"},
    LocaleEntry{0x0404, "zh_TW", u"zh-TW"},
    LocaleEntry{0x0C04, "zh_HK", u"zh-HK"},
    LocaleEntry{0x1004, "zh_SG", u"zh-SG"},
    LocaleEntry{0x1404, "zh_MO", u"zh-MO"},
    LocaleEntry{0x0450, "mn_MN", u"mn-MN"},
    // South-east Asia, the Middle East, India
    LocaleEntry{0x042A, "vi_VN", u"vi-VN"},
    LocaleEntry{0x041E, "th_TH", u"th-TH"},
    LocaleEntry{0x0421, "id_ID", u"id-ID"},
    LocaleEntry{0x043E, "ms_MY", u"ms-MY"},
    LocaleEntry{0x040D, "he_IL", u"he-IL"},
    LocaleEntry{0x0401, "ar_SA", u"ar-SA"},
    LocaleEntry{0x0C01, "ar_EG", u"ar-EG"},
    LocaleEntry{0x0429, "fa_IR", u"fa-IR"},
    LocaleEntry{0x0439, "hi_IN", u"hi-IN"},
};

// Folds A to Z only and leaves other bytes alone, so the result does not depend on the C library's
// current locale, which tolower would consult.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Two empty views compare equal, which lets a setting without a modifier match a row without one.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Must come first: the loop indexes b by the length of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The parts of a POSIX locale name: language[_territory][.codeset][@modifier].
struct PosixLocaleName {
    // The parts are views into the string that was split, so they must not outlive it. A part the
    // name lacks stays empty.
    std::string_view language;
    std::string_view territory;
    std::string_view modifier;
};

// Cuts from the right end inwards: "sr_RS.UTF-8@latin" gives up "latin", then drops ".UTF-8", then
// splits into "sr" and "RS". Taking the codeset off first would lose the modifier with it, and
// splitting at the underscore first would leave both stuck to the territory.
PosixLocaleName SplitPosixName(std::string_view value) {
    PosixLocaleName name;
    if (const auto at = value.find('@'); at != std::string_view::npos) {
        name.modifier = value.substr(at + 1);
        value = value.substr(0, at);
    }
    if (const auto dot = value.find('.'); dot != std::string_view::npos) {
        value = value.substr(0, dot);
    }
    if (const auto underscore = value.find('_'); underscore != std::string_view::npos) {
        name.territory = value.substr(underscore + 1);
        value = value.substr(0, underscore);
    }
    name.language = value;
    return name;
}

}  // namespace

// An exact identifier wins. 0x0414 stands in two rows, and the upper one, nb_NO, is returned.
const LocaleEntry* FindLocaleEntry(LANGID language) {
    for (const LocaleEntry& entry : kLocales) {
        if (entry.language == language) return &entry;
    }
    // Only a neutral identifier, one with no sublanguage bits, falls back to its language's first
    // row: 0x0007 finds 0x0407. An unlisted country variant gives null instead of another
    // country's row. Languages sharing a primary identifier share the result, so 0x001A finds
    // hr_HR, which stands above the sr_RS rows.
    if (SUBLANGID(language) == 0) {
        for (const LocaleEntry& entry : kLocales) {
            if (PRIMARYLANGID(entry.language) == PRIMARYLANGID(language)) return &entry;
        }
    }
    return nullptr;
}

// Matches whole names, ignoring ASCII case: "EN-us" finds en-US, while a bare "de" finds nothing.
const LocaleEntry* FindLocaleEntryByName(std::u16string_view name) {
    const auto lower = [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    };
    for (const LocaleEntry& entry : kLocales) {
        const std::u16string_view known = entry.windowsName;
        // The sizes are compared first because std::equal reads as many units from name as known
        // holds.
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(),
                       [&](char16_t a, char16_t b) { return lower(a) == lower(b); })) {
            return &entry;
        }
    }
    return nullptr;
}

// The entry must point into kLocales, as those from the lookups above do; a copy of a row would
// give a meaningless difference. NumericLocaleFor uses the index as its cache slot.
std::size_t LocaleEntryIndex(const LocaleEntry* entry) {
    return static_cast<std::size_t>(entry - kLocales.data());
}

std::size_t LocaleEntryCount() { return kLocales.size(); }

// Prefers language, territory and modifier together, then language and territory, then language
// alone. "de_AT.UTF-8" gives 0x0C07, while "de" and the unlisted "de_BE" both give 0x0407.
LANGID LanguageFromPosixLocale(std::string_view value) {
    const PosixLocaleName wanted = SplitPosixName(value);
    // Covers an empty setting, as when no variable is set, and one with nothing before its first
    // separator, such as ".UTF-8".
    if (wanted.language.empty()) return kFallbackLanguage;

    // The best partial matches so far, kept while the scan goes on because a full match may stand
    // further down: "sr_RS@latin" meets the plain sr_RS row before its own.
    const LocaleEntry* sameTerritory = nullptr;
    const LocaleEntry* sameLanguage = nullptr;
    for (const LocaleEntry& entry : kLocales) {
        const PosixLocaleName known = SplitPosixName(entry.posixName);
        if (!EqualIgnoringCase(known.language, wanted.language)) continue;
        // Keeps the first row of the language, its main country; later rows must not replace it.
        if (sameLanguage == nullptr) sameLanguage = &entry;
        if (!EqualIgnoringCase(known.territory, wanted.territory)) continue;
        if (EqualIgnoringCase(known.modifier, wanted.modifier)) return entry.language;
        // A modifier the table does not distinguish (de_DE@euro) still means that country.
        if (sameTerritory == nullptr && known.modifier.empty()) sameTerritory = &entry;
    }
    if (sameTerritory != nullptr) return sameTerritory->language;
    if (sameLanguage != nullptr) return sameLanguage->language;
    // "C", "POSIX", "C.UTF-8" and languages not in the table.
    return kFallbackLanguage;
}

}  // namespace pvw::kernel
