#include "font_mapping.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bounded_cache.h"
#include "unicode.h"

namespace pvw::text {

namespace {

// Windows' font substitutes for the faces hosts ask for, with the metric-compatible or
// same-script faces that take their place on this system; the first one installed wins.
struct Substitute {
    std::vector<std::u16string> faces;
    std::vector<std::u16string> replacements;
};
const std::vector<Substitute>& Substitutes() {
    static const std::vector<Substitute>* const table = new std::vector<Substitute>{
        {{u"Arial", u"Helvetica", u"MS Sans Serif", u"Microsoft Sans Serif", u"MS Shell Dlg",
          u"MS Shell Dlg 2", u"Tahoma", u"Segoe UI", u"Verdana", u"System", u"Small Fonts"},
         {u"Liberation Sans", u"Arimo", u"DejaVu Sans"}},
        {{u"Arial Narrow"}, {u"Liberation Sans Narrow", u"Liberation Sans"}},
        {{u"Times New Roman", u"Times", u"MS Serif", u"Georgia", u"Cambria"},
         {u"Liberation Serif", u"Tinos", u"DejaVu Serif"}},
        {{u"Courier New", u"Courier", u"Terminal", u"Fixedsys", u"Consolas", u"Lucida Console"},
         {u"Liberation Mono", u"Cousine", u"DejaVu Sans Mono"}},
        {{u"ＭＳ Ｐゴシック", u"MS PGothic", u"MS UI Gothic", u"メイリオ", u"Meiryo", u"Meiryo UI",
          u"游ゴシック", u"Yu Gothic", u"Yu Gothic UI"},
         {u"IPAPGothic", u"IPAexGothic", u"VL PGothic", u"Noto Sans CJK JP", u"IPAGothic"}},
        {{u"ＭＳ ゴシック", u"MS Gothic"},
         {u"IPAGothic", u"VL Gothic", u"Noto Sans Mono CJK JP", u"IPAPGothic"}},
        {{u"ＭＳ Ｐ明朝", u"MS PMincho"}, {u"IPAPMincho", u"IPAexMincho", u"IPAMincho"}},
        {{u"ＭＳ 明朝", u"MS Mincho", u"游明朝", u"Yu Mincho"},
         {u"IPAMincho", u"IPAexMincho", u"IPAPMincho"}},
        {{u"SimSun", u"宋体", u"NSimSun", u"新宋体", u"SimHei", u"黑体", u"Microsoft YaHei",
          u"微软雅黑"},
         {u"Noto Sans CJK SC", u"WenQuanYi Zen Hei", u"AR PL UMing CN"}},
        {{u"MingLiU", u"細明體", u"PMingLiU", u"新細明體", u"Microsoft JhengHei", u"微軟正黑體"},
         {u"Noto Sans CJK TC", u"AR PL UMing TW", u"WenQuanYi Zen Hei"}},
        {{u"Gulim", u"굴림", u"Dotum", u"돋움", u"Batang", u"바탕", u"Malgun Gothic", u"맑은 고딕"},
         {u"Noto Sans CJK KR", u"NanumGothic", u"UnDotum"}},
    };
    return *table;
}

const char* LanguageOfCharset(BYTE charset) {
    switch (charset) {
        case SHIFTJIS_CHARSET:
            return "ja";
        case HANGUL_CHARSET:
        case JOHAB_CHARSET:
            return "ko";
        case GB2312_CHARSET:
            return "zh-cn";
        case CHINESEBIG5_CHARSET:
            return "zh-tw";
        case GREEK_CHARSET:
            return "el";
        case TURKISH_CHARSET:
            return "tr";
        case VIETNAMESE_CHARSET:
            return "vi";
        case HEBREW_CHARSET:
            return "he";
        case ARABIC_CHARSET:
            return "ar";
        case BALTIC_CHARSET:
            return "lt";
        case RUSSIAN_CHARSET:
            return "ru";
        case THAI_CHARSET:
            return "th";
        case EASTEUROPE_CHARSET:
            return "pl";
        case SYMBOL_CHARSET:
            return nullptr;
        case ANSI_CHARSET:
            return "en";
        default:
            return UserNameLanguage();
    }
}

// What fontconfig's matcher picks for the face name (if any), the character set's language and
// the pitch and family; null when it picks nothing the font set knows.
const FamilyRecord* MatchWithFontconfig(const InstalledFonts& fonts, std::u16string_view face,
                                        BYTE charset, const LOGFONTW& request) {
    const FcPatternOwner pattern(FcPatternCreate());
    if (pattern == nullptr) return nullptr;
    if (!face.empty()) {
        const std::string name = Utf8FromUtf16(face);
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(name.c_str()));
    }
    const BYTE pitch = request.lfPitchAndFamily & 0x03;
    const BYTE family = request.lfPitchAndFamily & 0xF0;
    const char* generic = family == FF_ROMAN                              ? "serif"
                          : (family == FF_MODERN || pitch == FIXED_PITCH) ? "monospace"
                                                                          : "sans-serif";
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    if (const char* language = LanguageOfCharset(charset)) {
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    }
    const int weight = request.lfWeight > 0 ? std::clamp<LONG>(request.lfWeight, 1, 1000) : 400;
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT,
                        request.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(fonts.config.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const FcPatternOwner match(FcFontMatch(fonts.config.get(), pattern.get(), &result));
    if (match == nullptr) return nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    const FamilyRecord* found = nullptr;
    const FaceRecord* record = nullptr;
    if (!fonts.FindFace(reinterpret_cast<const char*>(file), index, &found, &record)) {
        return nullptr;
    }
    return found;
}

FontMapping Resolve(const InstalledFonts& fonts, const LOGFONTW& request, bool stockFont) {
    size_t faceLength = 0;
    while (faceLength < LF_FACESIZE && request.lfFaceName[faceLength] != 0) ++faceLength;
    const std::u16string_view face(request.lfFaceName, faceLength);

    // DEFAULT_CHARSET asks for nothing in particular, except from the stock fonts: the system font
    // follows the user's locale. OEM_CHARSET has no fonts of its own here.
    BYTE wanted = request.lfCharSet;
    if (wanted == DEFAULT_CHARSET && stockFont) wanted = UserLocaleCharset();
    const bool strict = wanted != DEFAULT_CHARSET && wanted != OEM_CHARSET;
    auto acceptable = [&](const FamilyRecord* family) {
        return family != nullptr && (!strict || family->Supports(wanted));
    };

    const FamilyRecord* named = fonts.FindFamily(face);
    const FamilyRecord* chosen = acceptable(named) ? named : nullptr;
    if (chosen == nullptr && !face.empty()) {
        const std::u16string folded = FoldName(face);
        for (const Substitute& substitute : Substitutes()) {
            const bool listed =
                std::any_of(substitute.faces.begin(), substitute.faces.end(),
                            [&](const std::u16string& name) { return FoldName(name) == folded; });
            if (!listed) continue;
            for (const std::u16string& replacement : substitute.replacements) {
                const FamilyRecord* candidate = fonts.FindFamily(replacement);
                if (acceptable(candidate)) {
                    chosen = candidate;
                    break;
                }
                if (named == nullptr && candidate != nullptr) named = candidate;
            }
            break;
        }
    }
    // An installed face that lacks the character set loses to a face that has it, as in GDI's
    // mapper, where the character set weighs more than the name; and so does fontconfig's match,
    // which goes by its languages, when it lacks the character set: it is taken only when no
    // installed family has that set.
    const FamilyRecord* lastResort = nullptr;
    if (chosen == nullptr) {
        const FamilyRecord* matched = MatchWithFontconfig(
            fonts, fonts.FindFamily(face) != nullptr ? std::u16string_view() : face, wanted,
            request);
        if (acceptable(matched)) {
            chosen = matched;
        } else if (named == nullptr) {
            lastResort = matched;
        }
    }
    if (chosen == nullptr && strict) {
        // fontconfig's languages are not GDI's code pages (it credits the IPA gothics with
        // Russian, which their code pages do not claim): take a family that has the character
        // set, of the asked-for or named family's kind if there is one.
        const BYTE kind =
            (named != nullptr ? named->pitchAndFamily : request.lfPitchAndFamily) & 0xF0;
        for (const FamilyRecord& family : fonts.families) {
            if (!family.Supports(wanted)) continue;
            if (chosen == nullptr || ((family.pitchAndFamily & 0xF0) == kind &&
                                      (chosen->pitchAndFamily & 0xF0) != kind)) {
                chosen = &family;
            }
        }
    }
    if (chosen == nullptr) chosen = named;
    if (chosen == nullptr) chosen = lastResort;
    if (chosen == nullptr) chosen = &fonts.families.front();

    FontMapping mapping;
    mapping.family = static_cast<size_t>(chosen - fonts.families.data());
    // The face of the family nearest in weight and slant.
    const int weight = request.lfWeight > 0 ? std::clamp<LONG>(request.lfWeight, 1, 1000) : 400;
    const bool italic = request.lfItalic != 0;
    int best = INT32_MAX;
    for (size_t i = 0; i < chosen->faces.size(); ++i) {
        const FaceRecord& record = chosen->faces[i];
        const int distance =
            std::abs(record.weight - weight) + (record.italic != italic ? 2000 : 0);
        if (distance < best) {
            best = distance;
            mapping.face = i;
        }
    }
    // The character set the font realizes in: the one asked for if the font has it; for
    // DEFAULT_CHARSET the user's if the font has it; else the font's first.
    if (chosen->Supports(wanted)) {
        mapping.charset = wanted;
    } else if (chosen->Supports(UserLocaleCharset())) {
        mapping.charset = UserLocaleCharset();
    } else {
        mapping.charset = chosen->charsets.front();
    }
    return mapping;
}

std::u16string MappingKey(const LOGFONTW& request, bool stockFont) {
    size_t faceLength = 0;
    while (faceLength < LF_FACESIZE && request.lfFaceName[faceLength] != 0) ++faceLength;
    std::u16string key = FoldName(std::u16string_view(request.lfFaceName, faceLength));
    key.push_back(0);
    key.push_back(request.lfCharSet);
    key.push_back(static_cast<char16_t>(std::clamp<LONG>(request.lfWeight, 0, 1000)));
    key.push_back(request.lfItalic ? 1 : 0);
    key.push_back(request.lfPitchAndFamily);
    key.push_back(stockFont ? 1 : 0);
    key.push_back(UserLocaleCharset());
    return key;
}

struct MappingKeys {
    static uint64_t Hash(const std::u16string& key) { return HashUnits(key.data(), key.size()); }
    static bool Same(const std::u16string& kept, const std::u16string& key) { return kept == key; }
    static std::u16string Make(const std::u16string& key) { return key; }
};

// The requests of a few dialogs, each with a few fonts.
constexpr size_t kKeptMappings = 256;

struct Mappings {
    uint64_t generation = 0;
    BoundedCache<std::u16string, FontMapping, MappingKeys> cache{kKeptMappings};
};

}  // namespace

FontMapping MapFont(const InstalledFonts& fonts, const LOGFONTW& request, bool stockFont) {
    // Created once and never destroyed, like the GDI table: text may be drawn during exit.
    static Mappings* const mappings = new Mappings;
    // A new font set may map every request elsewhere.
    if (mappings->generation != fonts.generation) {
        mappings->cache.Clear();
        mappings->generation = fonts.generation;
    }
    const std::u16string key = MappingKey(request, stockFont);
    if (const FontMapping* found = mappings->cache.Find(key)) return *found;
    FontMapping mapping = Resolve(fonts, request, stockFont);
    const FontMapping result = mapping;
    mappings->cache.Insert(key, mapping);
    return result;
}

}  // namespace pvw::text
