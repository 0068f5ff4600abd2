// The installed fonts: what fontconfig knows, grouped into families as GDI reports them, with
// each family's character sets (from its OS/2 code-page ranges) and enumeration records prepared
// once, so that an enumeration is only a walk and callbacks.
//
// fontconfig only rescans its folders every 30 seconds on its own; a host that installs a font
// expects the next enumeration to see it, as on Windows. So each enumeration compares the
// modification times of the font folders fontconfig scanned, subfolders included (a few stat()
// calls, to the nanosecond: fontconfig's own check, FcConfigUptoDate, has whole seconds and misses
// a font installed within the second of the last look), and rebuilds the set from a fresh
// configuration when one changed.
#include "installed_fonts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "design_metrics.h"
#include "font_faces.h"
#include "font_realization.h"
#include "unicode.h"

namespace pvw::text {

namespace {

bool IsTraditionalChinese(LCID locale) {
    const unsigned language = locale & 0xFFFFu;
    return language == 0x0404 || language == 0x0C04 || language == 0x1404;
}

}  // namespace

BYTE UserLocaleCharset() {
    const LCID locale = GetUserDefaultLCID();
    switch (locale & 0x3FFu) {
        case 0x11:
            return SHIFTJIS_CHARSET;
        case 0x12:
            return HANGUL_CHARSET;
        case 0x04:
            return IsTraditionalChinese(locale) ? CHINESEBIG5_CHARSET : GB2312_CHARSET;
        default:
            return ANSI_CHARSET;
    }
}

const char* UserNameLanguage() {
    const LANGID language = GetUserDefaultUILanguage();
    switch (language & 0x3FFu) {
        case 0x11:
            return "ja";
        case 0x12:
            return "ko";
        case 0x04:
            return IsTraditionalChinese(language) ? "zh-tw" : "zh-cn";
        default:
            return "en";
    }
}

std::u16string FoldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& unit : folded) {
        if ((unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7)) {
            unit = static_cast<char16_t>(unit + 0x20);
        } else if (unit >= 0xFF21 && unit <= 0xFF3A) {  // fullwidth Latin capitals
            unit = static_cast<char16_t>(unit + 0x20);
        }
    }
    return folded;
}

bool FamilyRecord::Supports(BYTE charset) const {
    return std::find(charsets.begin(), charsets.end(), charset) != charsets.end();
}

const FamilyRecord* InstalledFonts::FindFamily(std::u16string_view name) const {
    if (name.empty()) return nullptr;
    auto found = byName.find(FoldName(name));
    return found == byName.end() ? nullptr : &families[found->second];
}

bool InstalledFonts::FindFace(const std::string& file, int index, const FamilyRecord** family,
                              const FaceRecord** face) const {
    for (const FamilyRecord& candidate : families) {
        for (const FaceRecord& record : candidate.faces) {
            const bool displaced = std::any_of(
                record.displaced.begin(), record.displaced.end(),
                [&](const FaceFile& copy) { return copy.index == index && copy.file == file; });
            if ((record.index == index && record.file == file) || displaced) {
                *family = &candidate;
                *face = &record;
                return true;
            }
        }
    }
    return false;
}

namespace {

// The character sets GDI derives from the OS/2 code-page bits, in the order it reports them.
struct CodePageCharset {
    int bit;  // in ulCodePageRange1, or 32 + bit in ulCodePageRange2
    BYTE charset;
    const char16_t* script;
};
constexpr CodePageCharset kCodePageCharsets[] = {
    {0, ANSI_CHARSET, u"Western"},          {1, EASTEUROPE_CHARSET, u"Central European"},
    {2, RUSSIAN_CHARSET, u"Cyrillic"},      {3, GREEK_CHARSET, u"Greek"},
    {4, TURKISH_CHARSET, u"Turkish"},       {5, HEBREW_CHARSET, u"Hebrew"},
    {6, ARABIC_CHARSET, u"Arabic"},         {7, BALTIC_CHARSET, u"Baltic"},
    {8, VIETNAMESE_CHARSET, u"Vietnamese"}, {16, THAI_CHARSET, u"Thai"},
    {17, SHIFTJIS_CHARSET, u"Japanese"},    {18, GB2312_CHARSET, u"CHINESE_GB2312"},
    {19, HANGUL_CHARSET, u"Hangul"},        {20, CHINESEBIG5_CHARSET, u"CHINESE_BIG5"},
    {21, JOHAB_CHARSET, u"Johab"},          {31, SYMBOL_CHARSET, u"Symbol"},
};

const char16_t* ScriptName(BYTE charset) {
    for (const CodePageCharset& entry : kCodePageCharsets) {
        if (entry.charset == charset) return entry.script;
    }
    return u"";
}

// A font without code-page bits (old TrueType fonts, bitmap fonts) gets the character sets whose
// characteristic letters it covers.
struct CoverageProbe {
    BYTE charset;
    FcChar32 characters[3];
};
constexpr CoverageProbe kCoverageProbes[] = {
    {ANSI_CHARSET, {0x41, 0xE9, 0xFC}},
    {EASTEUROPE_CHARSET, {0x0151, 0x0159, 0x0142}},
    {RUSSIAN_CHARSET, {0x0416, 0x0436, 0x0451}},
    {GREEK_CHARSET, {0x03A9, 0x03B1, 0x03C9}},
    {TURKISH_CHARSET, {0x011F, 0x0130, 0x015F}},
    {HEBREW_CHARSET, {0x05D0, 0x05D1, 0x05EA}},
    {ARABIC_CHARSET, {0x0627, 0x0639, 0x064A}},
    {BALTIC_CHARSET, {0x0173, 0x0117, 0x012F}},
    {VIETNAMESE_CHARSET, {0x01B0, 0x01A1, 0x20AB}},
    {THAI_CHARSET, {0x0E01, 0x0E2D, 0x0E40}},
    {SHIFTJIS_CHARSET, {0x3042, 0x30A2, 0x65E5}},
    {HANGUL_CHARSET, {0xAC00, 0xD55C, 0x3131}},
};

std::vector<BYTE> CharsetsOf(const DesignMetrics& metrics, FcCharSet* coverage) {
    std::vector<BYTE> charsets;
    if (metrics.hasCodePageRanges) {
        for (const CodePageCharset& entry : kCodePageCharsets) {
            const DWORD word = metrics.codePageRanges[entry.bit / 32];
            if ((word >> (entry.bit % 32)) & 1u) charsets.push_back(entry.charset);
        }
    }
    if (charsets.empty() && metrics.symbolEncoding) charsets.push_back(SYMBOL_CHARSET);
    if (charsets.empty() && coverage != nullptr) {
        for (const CoverageProbe& probe : kCoverageProbes) {
            bool all = true;
            for (FcChar32 character : probe.characters) {
                all = all && FcCharSetHasChar(coverage, character);
            }
            if (all) charsets.push_back(probe.charset);
        }
    }
    if (charsets.empty()) charsets.push_back(ANSI_CHARSET);
    return charsets;
}

// fontconfig's language tags: "ja", "zh-tw"; the user's "zh-cn" also takes a plain "zh".
bool SameLanguage(const std::string& tag, std::string_view user) {
    if (tag.empty()) return false;
    std::string lower;
    for (char c : tag) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    if (lower == user) return true;
    const size_t dash = user.find('-');
    return dash != std::string_view::npos && lower == user.substr(0, dash) && user != "zh-tw";
}

// The values of a localized property: the one in the user's language if present, else the English
// one, else the first.
struct LocalizedNames {
    std::vector<std::u16string> all;
    std::u16string english;
    std::u16string reported;
};
LocalizedNames NamesOf(FcPattern* pattern, const char* object, const char* languageObject,
                       const char* userLanguage) {
    LocalizedNames names;
    FcChar8* value = nullptr;
    std::u16string user;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
        std::u16string name = Utf16FromUtf8(reinterpret_cast<const char*>(value));
        FcChar8* language = nullptr;
        std::string tag;
        if (FcPatternGetString(pattern, languageObject, i, &language) == FcResultMatch) {
            tag = reinterpret_cast<const char*>(language);
        }
        if (names.english.empty() && tag == "en") names.english = name;
        if (user.empty() && SameLanguage(tag, userLanguage)) user = name;
        names.all.push_back(std::move(name));
    }
    if (names.english.empty() && !names.all.empty()) names.english = names.all.front();
    names.reported = !user.empty() ? user : names.english;
    return names;
}

template <size_t N>
void CopyName(WCHAR (&target)[N], const std::u16string& name) {
    const size_t length = std::min(name.size(), N - 1);
    std::copy_n(name.data(), length, target);
    target[length] = 0;
}

struct FacePattern {
    FcPattern* pattern = nullptr;
    LocalizedNames family;
    FaceRecord face;
    bool outline = true;
    std::string format;
    std::u16string sameFace;  // the folded English full name: one face, whatever its file
    uint32_t revision = 0;    // the font revision of the head table, 16.16
};

// GDI reports a TrueType face in an enumeration with the text metrics of the face sized to an em of
// 32 pixels: the cell that em gives, whole, and the face sized to fill that cell exactly, as a
// font created with the record's logical font (its height the cell's) is sized. Beside them stand
// the cell height and average width of the design in font units (ntmCellHeight, ntmAvgWidth over
// ntmSizeEM). A bitmap face reports its own strike.
constexpr int64_t kEnumeratedEm = 32;

EnumerationEntry EntryFor(const FamilyRecord& family, const FaceRecord& face,
                          const DesignMetrics& design, BYTE charset, const std::u16string& name) {
    EnumerationEntry entry;
    entry.fontType = family.fontType;
    const bool outline = family.fontType == TRUETYPE_FONTTYPE;
    // Both sums are positive: ReadDesignMetrics gives every face a cell and an em.
    const int64_t cellUnits = design.winAscent + design.winDescent;
    const int64_t units = design.unitsPerEm;
    int64_t ppem26 = 64 * units;
    int64_t cellHeight = 0;
    if (design.scalable) {
        cellHeight = std::max<int64_t>(1, (kEnumeratedEm * cellUnits + units / 2) / units);
        ppem26 = std::max<int64_t>(64, (cellHeight * 64 * units + cellUnits / 2) / cellUnits);
    }
    const CellMetrics cell = CellMetricsFor(design, static_cast<uint32_t>(ppem26),
                                            static_cast<uint32_t>(ppem26), cellHeight);
    // An italic face says so with 255 in both records, as GDI fills them.
    const BYTE italic = face.italic ? 255 : 0;

    LOGFONTW& logFont = entry.logFont.elfLogFont;
    logFont.lfHeight = cell.height;
    logFont.lfWidth = cell.averageWidth;
    logFont.lfWeight = face.weight;
    logFont.lfItalic = italic;
    logFont.lfCharSet = charset;
    logFont.lfOutPrecision = outline ? 3 : 1;  // OUT_STROKE_PRECIS : OUT_STRING_PRECIS
    logFont.lfClipPrecision = 2;               // CLIP_STROKE_PRECIS
    logFont.lfQuality = 1;                     // DRAFT_QUALITY
    logFont.lfPitchAndFamily = family.pitchAndFamily;
    CopyName(logFont.lfFaceName, name);
    CopyName(entry.logFont.elfFullName, face.fullName);
    CopyName(entry.logFont.elfStyle, face.style);
    CopyName(entry.logFont.elfScript, std::u16string(ScriptName(charset)));

    NEWTEXTMETRICW& tm = entry.metrics.ntmTm;
    tm.tmHeight = cell.height;
    tm.tmAscent = cell.ascent;
    tm.tmDescent = cell.descent;
    tm.tmInternalLeading = cell.internalLeading;
    tm.tmExternalLeading = cell.externalLeading;
    tm.tmAveCharWidth = cell.averageWidth;
    tm.tmMaxCharWidth = cell.maximumWidth;
    tm.tmWeight = face.weight;
    tm.tmItalic = italic;
    SetDesignTextMetrics(tm, design, family.pitchAndFamily, outline);
    tm.tmCharSet = charset;
    tm.ntmFlags = face.italic ? NTM_ITALIC : 0;
    if (face.weight >= FW_BOLD) tm.ntmFlags |= NTM_BOLD;
    if (!face.italic && face.weight < FW_BOLD) tm.ntmFlags |= NTM_REGULAR;
    if (design.cff) tm.ntmFlags |= NTM_PS_OPENTYPE;
    tm.ntmSizeEM = static_cast<UINT>(design.unitsPerEm);
    tm.ntmCellHeight = static_cast<UINT>(design.winAscent + design.winDescent);
    tm.ntmAvgWidth = static_cast<UINT>(design.averageWidth);
    std::copy_n(design.unicodeRanges, 4, entry.metrics.ntmFontSig.fsUsb);
    std::copy_n(design.codePageRanges, 2, entry.metrics.ntmFontSig.fsCsb);
    return entry;
}

// The records of an enumeration of every family: the regular face in each character set.
void PrepareEntries(FamilyRecord& family, const DesignMetrics& metrics) {
    const FaceRecord& regular = family.faces[family.regularFace];
    for (BYTE charset : family.charsets) {
        family.entries.push_back(EntryFor(family, regular, metrics, charset, family.name));
    }
}

DWORD FontTypeOf(bool outline, const std::string& format) {
    if (!outline) return RASTER_FONTTYPE;
    if (format == "TrueType" || format == "CFF") return TRUETYPE_FONTTYPE;
    return 0;  // other outline formats are vector fonts to GDI
}

std::shared_ptr<InstalledFonts> BuildFonts(FcConfigOwner config, uint64_t generation) {
    auto fonts = std::make_shared<InstalledFonts>();
    fonts->config = std::move(config);
    fonts->generation = generation;
    const char* userLanguage = UserNameLanguage();

    // The faces in the order fontconfig loaded them: its folders as configured, the files of a
    // folder by name, then the fonts an application added. A real GDI loads the system's fonts in
    // this order (not in the hashed order of fontconfig's lists), and the order decides between
    // two copies of a face of the same revision, and between faces that match a request equally.
    std::vector<FcPattern*> patterns;
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        const FcFontSet* set = FcConfigGetFonts(fonts->config.get(), which);
        if (set == nullptr) continue;
        patterns.insert(patterns.end(), set->fonts, set->fonts + set->nfont);
    }

    std::vector<FacePattern> faces;
    for (FcPattern* pattern : patterns) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcBool variable = FcFalse;
        if (FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) {
            continue;  // the variable master; its named instances are listed on their own
        }
        FacePattern face;
        face.pattern = pattern;
        face.family = NamesOf(pattern, FC_FAMILY, FC_FAMILYLANG, userLanguage);
        if (face.family.all.empty()) continue;
        face.face.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(pattern, FC_INDEX, 0, &face.face.index);
        double weight = FC_WEIGHT_REGULAR;
        FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight);
        face.face.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight));
        if (face.face.weight <= 0) face.face.weight = 400;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
        face.face.italic = slant != FC_SLANT_ROMAN;
        const LocalizedNames style = NamesOf(pattern, FC_STYLE, FC_STYLELANG, userLanguage);
        const LocalizedNames fullName =
            NamesOf(pattern, FC_FULLNAME, FC_FULLNAMELANG, userLanguage);
        face.face.style = style.reported;
        face.face.fullName = fullName.reported;
        if (face.face.fullName.empty()) {
            face.face.fullName = face.family.reported;
            if (face.face.style != u"Regular") face.face.fullName += u" " + face.face.style;
        }
        face.sameFace =
            FoldName(fullName.english.empty() ? face.family.english + u" " + style.english
                                              : fullName.english);
        int revision = 0;
        FcPatternGetInteger(pattern, FC_FONTVERSION, 0, &revision);
        face.revision = static_cast<uint32_t>(revision);
        FcBool outline = FcTrue;
        FcPatternGetBool(pattern, FC_OUTLINE, 0, &outline);
        face.outline = outline != FcFalse;
        FcChar8* format = nullptr;
        if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
            face.format = reinterpret_cast<const char*>(format);
        }
        faces.push_back(std::move(face));
    }

    // Group by English family name, in the order of loading. A face installed more than once (the
    // same full name in the family: two releases of a font, or one file in two folders) is one
    // face, as in GDI: the copy of the highest font revision, compared as the unsigned number of
    // the head table, and of equal revisions the first loaded. A copy of a higher revision takes
    // the place of the one it displaces.
    std::unordered_map<std::u16string, size_t> byEnglish;
    std::vector<std::vector<size_t>> members;
    for (size_t i = 0; i < faces.size(); ++i) {
        auto [where, added] = byEnglish.emplace(FoldName(faces[i].family.english), members.size());
        if (added) members.emplace_back();
        std::vector<size_t>& group = members[where->second];
        auto same = std::find_if(group.begin(), group.end(), [&](size_t kept) {
            return faces[kept].sameFace == faces[i].sameFace;
        });
        if (same == group.end()) {
            group.push_back(i);
            continue;
        }
        FacePattern& kept = faces[*same];
        FacePattern& copy = faces[i];
        if (copy.revision > kept.revision) {
            copy.face.displaced = std::move(kept.face.displaced);
            copy.face.displaced.push_back({kept.face.file, kept.face.index});
            *same = i;
        } else {
            kept.face.displaced.push_back({copy.face.file, copy.face.index});
        }
    }
    for (const std::vector<size_t>& group : members) {
        FamilyRecord family;
        // The regular face: upright, weight nearest 400; ties keep the order of loading.
        size_t best = group.front();
        auto distance = [&](size_t index) {
            return std::abs(faces[index].face.weight - 400) + (faces[index].face.italic ? 1000 : 0);
        };
        for (size_t index : group) {
            if (distance(index) < distance(best)) best = index;
        }
        const FacePattern& regular = faces[best];
        family.name = regular.family.reported;
        for (size_t index : group) {
            if (index == best) family.regularFace = family.faces.size();
            family.faces.push_back(faces[index].face);
            for (const std::u16string& name : faces[index].family.all) {
                const std::u16string folded = FoldName(name);
                if (std::none_of(
                        family.names.begin(), family.names.end(),
                        [&](const std::u16string& kept) { return FoldName(kept) == folded; })) {
                    family.names.push_back(name);
                }
            }
        }
        family.fontType = FontTypeOf(regular.outline, regular.format);

        DesignMetrics metrics;
        FT_Library library = FreeTypeLibrary();
        if (library == nullptr) throw std::bad_alloc();
        FT_Face opened = nullptr;
        const FT_Error error =
            FT_New_Face(library, regular.face.file.c_str(), regular.face.index, &opened);
        const FtFaceOwner face(opened);
        // Out of memory fails the whole set, which is then built again at the next enumeration;
        // a file FreeType cannot read is no usable font.
        if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
        if (error != 0 || !ReadDesignMetrics(face.get(), &metrics)) continue;
        FcCharSet* coverage = nullptr;
        FcPatternGetCharSet(regular.pattern, FC_CHARSET, 0, &coverage);
        family.charsets = CharsetsOf(metrics, coverage);
        family.pitchAndFamily =
            static_cast<BYTE>((metrics.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | metrics.family);
        PrepareEntries(family, metrics);
        fonts->families.push_back(std::move(family));
        // Every name of every member face finds the family.
        const size_t familyIndex = fonts->families.size() - 1;
        for (size_t index : group) {
            for (const std::u16string& name : faces[index].family.all) {
                fonts->byName.emplace(FoldName(name), familyIndex);
            }
        }
    }
    // Sort by reported name for a stable order; rebuild the index accordingly.
    std::vector<size_t> order(fonts->families.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return fonts->families[a].name < fonts->families[b].name;
    });
    std::vector<size_t> position(order.size());
    std::vector<FamilyRecord> sorted;
    sorted.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        position[order[i]] = i;
        sorted.push_back(std::move(fonts->families[order[i]]));
    }
    fonts->families = std::move(sorted);
    for (auto& [name, index] : fonts->byName) index = position[index];
    return fonts;
}

}  // namespace

std::vector<EnumerationEntry> StyleEntries(const FamilyRecord& family, std::u16string_view asked) {
    const std::u16string folded = FoldName(asked);
    const std::u16string* name = &family.name;
    for (const std::u16string& candidate : family.names) {
        if (FoldName(candidate) == folded) {
            name = &candidate;
            break;
        }
    }
    std::vector<size_t> order(family.faces.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const FaceRecord& left = family.faces[a];
        const FaceRecord& right = family.faces[b];
        if (left.italic != right.italic) return !left.italic;
        return left.weight < right.weight;
    });
    FT_Library library = FreeTypeLibrary();
    if (library == nullptr) throw std::bad_alloc();
    // Every face of the family is a style of its own, two of the same weight and slant too: a
    // face installed twice is one face already.
    std::vector<EnumerationEntry> entries;
    for (size_t index : order) {
        const FaceRecord& face = family.faces[index];
        FT_Face opened = nullptr;
        const FT_Error error = FT_New_Face(library, face.file.c_str(), face.index, &opened);
        const FtFaceOwner owner(opened);
        if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
        DesignMetrics design;
        if (error != 0 || !ReadDesignMetrics(owner.get(), &design)) continue;
        for (BYTE charset : family.charsets) {
            entries.push_back(EntryFor(family, face, design, charset, *name));
        }
    }
    return entries;
}

namespace {

struct FolderStamp {
    std::string path;
    bool exists = false;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;

    bool operator==(const FolderStamp&) const = default;
};

FolderStamp StampOf(const std::string& path) {
    FolderStamp stamp;
    stamp.path = path;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        stamp.exists = true;
        stamp.seconds = status.st_mtim.tv_sec;
        stamp.nanoseconds = status.st_mtim.tv_nsec;
    }
    return stamp;
}

// fontconfig lists every folder it scanned, the subfolders it found below the configured ones
// included, and the configured ones that do not exist (yet).
std::vector<FolderStamp> StampsOf(FcConfig* config) {
    std::vector<FolderStamp> stamps;
    const FcStrListOwner folders(FcConfigGetFontDirs(config));
    if (folders == nullptr) return stamps;
    while (FcChar8* folder = FcStrListNext(folders.get())) {
        stamps.push_back(StampOf(reinterpret_cast<const char*>(folder)));
    }
    return stamps;
}

struct FontSetState {
    std::shared_ptr<const InstalledFonts> current;
    std::vector<FolderStamp> stamps;
    std::string language;
    std::string configuration;  // FONTCONFIG_FILE when the set was built
    uint64_t generation = 0;
};

const char* ConfigurationFile() {
    const char* file = std::getenv("FONTCONFIG_FILE");
    return file == nullptr ? "" : file;
}

FontSetState& State() {
    static FontSetState* const state = new FontSetState;
    return *state;
}

// Allocates nothing: it runs at every enumeration, where running out of memory must not fail.
bool FoldersChanged(const FontSetState& state) {
    for (const FolderStamp& stamp : state.stamps) {
        struct stat status {};
        const bool exists = stat(stamp.path.c_str(), &status) == 0;
        if (exists != stamp.exists) return true;
        if (exists && (status.st_mtim.tv_sec != stamp.seconds ||
                       status.st_mtim.tv_nsec != stamp.nanoseconds)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::shared_ptr<const InstalledFonts> CurrentFonts(bool checkForChanges) {
    FontSetState& state = State();
    if (state.current != nullptr && !checkForChanges) return state.current;
    // A host may also point fontconfig at another configuration file.
    if (state.current != nullptr && !FoldersChanged(state) &&
        state.language == UserNameLanguage() && state.configuration == ConfigurationFile()) {
        return state.current;
    }
    try {
        // Stamps of the folders as they were before the scan: a font added during the scan shows
        // as a change at the next check instead of being missed.
        std::vector<FolderStamp> before;
        before.reserve(state.stamps.size());
        for (const FolderStamp& stamp : state.stamps) before.push_back(StampOf(stamp.path));
        // A fresh configuration rescans exactly the folders whose caches are out of date.
        FcConfigOwner config(FcInitLoadConfigAndFonts());
        if (config == nullptr) return state.current;
        std::vector<FolderStamp> stamps = StampsOf(config.get());
        for (FolderStamp& stamp : stamps) {
            for (const FolderStamp& earlier : before) {
                if (earlier.path == stamp.path) stamp = earlier;
            }
        }
        state.current = BuildFonts(std::move(config), ++state.generation);
        state.stamps = std::move(stamps);
        state.language = UserNameLanguage();
        state.configuration = ConfigurationFile();
    } catch (const std::bad_alloc&) {
        // Keep the previous set; the next enumeration tries again.
    }
    return state.current;
}

}  // namespace pvw::text
