// The installed font set: what fontconfig knows, grouped into families as GDI reports them, each
// face once however often it is installed, with their enumeration records, the detection of fonts
// installed or removed since, and the lookup of a family by any of its names.
#ifndef PVW_PLATFORM_TEXT_INSTALLED_FONTS_H
#define PVW_PLATFORM_TEXT_INSTALLED_FONTS_H

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library_handles.h"

namespace pvw::text {

// What the enumeration callback receives for one family in one character set.
struct EnumerationEntry {
    ENUMLOGFONTEXW logFont{};
    NEWTEXTMETRICEXW metrics{};
    DWORD fontType = 0;
};

// A file and the face in it: the index, with a named instance in the high 16 bits.
struct FaceFile {
    std::string file;
    int index = 0;
};

struct FaceRecord {
    std::string file;
    int index = 0;     // face index in the file, named instance in the high 16 bits
    int weight = 400;  // OpenType / Windows weight class
    bool italic = false;
    std::u16string style;
    std::u16string fullName;
    // Other files of the same face (the family's face of the same full name), which this one
    // displaced as GDI does: copies of a lower font revision, and later copies of the same one.
    std::vector<FaceFile> displaced;
};

struct FamilyRecord {
    std::u16string name;  // the name reported: the user's language if the font has it, else English
    std::vector<std::u16string> names;  // every name of the family, as its fonts spell them
    std::vector<FaceRecord> faces;
    size_t regularFace = 0;
    std::vector<BYTE> charsets;  // in the order Windows reports them (ANSI first)
    DWORD fontType = 0;
    BYTE pitchAndFamily = 0;
    // One per character set, of the regular face, ready for an enumeration of every family.
    std::vector<EnumerationEntry> entries;

    bool Supports(BYTE charset) const;
};

// One immutable snapshot of the installed fonts. A new snapshot replaces it when the font folders
// change; holders of the old one keep a consistent view.
class InstalledFonts {
  public:
    // Case-insensitive, over every name of every family (localized names included).
    const FamilyRecord* FindFamily(std::u16string_view name) const;
    // The family and face of a font file, for what fontconfig's matcher returns; a displaced copy
    // of a face gives the face that displaced it.
    bool FindFace(const std::string& file, int index, const FamilyRecord** family,
                  const FaceRecord** face) const;

    FcConfigOwner config;  // the configuration the set was listed from, for fontconfig's matcher
    uint64_t generation = 0;
    std::vector<FamilyRecord> families;                 // sorted by reported name
    std::unordered_map<std::u16string, size_t> byName;  // folded name → family index
};

// What an enumeration that names the family reports: one record per style and character set,
// the styles upright before italic and lighter before bolder, each with the metrics of its own
// face, under the family's name that matches the one asked for (case aside). Reads the faces'
// files; caller holds the engine lock. Throws std::bad_alloc when memory runs out; a face whose
// file can no longer be read is left out.
std::vector<EnumerationEntry> StyleEntries(const FamilyRecord& family, std::u16string_view asked);

// The current snapshot. With checkForChanges, first compares the modification times of the font
// folders fontconfig scanned with those seen at the last build (a few stat() calls) and rebuilds
// on a difference. Caller holds the engine lock. May return null only when fontconfig cannot be
// initialized at all.
std::shared_ptr<const InstalledFonts> CurrentFonts(bool checkForChanges);

// Folds a face name for case-insensitive comparison, as GDI compares face names.
std::u16string FoldName(std::u16string_view name);

// The user's locale as GDI sees it: its character set, and the language used for localized family
// names ("ja", "zh-cn", "zh-tw", "ko", or "en").
BYTE UserLocaleCharset();
const char* UserNameLanguage();

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_INSTALLED_FONTS_H
