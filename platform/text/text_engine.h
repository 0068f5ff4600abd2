// The text room of the platform layer: the installed-font set (fontconfig), faces at a size with
// their glyph and shaping caches (FreeType's cache manager, HarfBuzz), and the font mapper that
// turns a LOGFONTW into a realized font. Internal to the platform library.
//
// Locking. Two locks exist and are always taken in this order: the GDI table lock
// (pvw::gdi::LockTable), then the engine lock (EngineLock below). The engine lock guards
// fontconfig, FreeType's library and cache manager, HarfBuzz buffers and the font set. The caches
// inside a SizedFace (glyph table, shaping cache) are used only by the exported text functions,
// which hold the GDI table lock for their whole run; that lock is what serializes them, so the hot
// path takes no second lock. Engine code never calls back into GDI or into user code.
#ifndef PVW_PLATFORM_TEXT_TEXT_ENGINE_H
#define PVW_PLATFORM_TEXT_TEXT_ENGINE_H

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pvw::text {

std::unique_lock<std::mutex> EngineLock();

// ---- The installed fonts ------------------------------------------------------------------------

// What the enumeration callback receives for one family in one character set.
struct EnumerationEntry {
    ENUMLOGFONTEXW logFont{};
    NEWTEXTMETRICEXW metrics{};
    DWORD fontType = 0;
};

struct FaceRecord {
    std::string file;
    int index = 0;     // face index in the file, named instance in the high 16 bits
    int weight = 400;  // OpenType / Windows weight class
    bool italic = false;
    std::u16string style;
    std::u16string fullName;
};

struct FamilyRecord {
    std::u16string name;  // the name reported: the user's language if the font has it, else English
    std::vector<FaceRecord> faces;
    size_t regularFace = 0;
    std::vector<BYTE> charsets;  // in the order Windows reports them (ANSI first)
    DWORD fontType = 0;
    BYTE pitchAndFamily = 0;
    std::vector<EnumerationEntry> entries;  // one per character set, ready for the callback

    bool Supports(BYTE charset) const;
};

// One immutable snapshot of the installed fonts. A new snapshot replaces it when the font folders
// change; holders of the old one keep a consistent view.
class InstalledFonts {
  public:
    InstalledFonts() = default;
    ~InstalledFonts();
    InstalledFonts(const InstalledFonts&) = delete;
    InstalledFonts& operator=(const InstalledFonts&) = delete;

    // Case-insensitive, over every name of every family (localized names included).
    const FamilyRecord* FindFamily(std::u16string_view name) const;
    // The family and face of a font file, for what fontconfig's matcher returns.
    bool FindFace(const std::string& file, int index, const FamilyRecord** family,
                  const FaceRecord** face) const;

    FcConfig* config = nullptr;  // owned; used by the mapper's fontconfig fallback
    uint64_t generation = 0;
    std::vector<FamilyRecord> families;                 // sorted by reported name
    std::unordered_map<std::u16string, size_t> byName;  // folded name → family index
};

// The current snapshot. With checkForChanges, first compares the font folders' modification times
// with those seen at the last build (a few stat() calls) and rebuilds on a difference. Caller
// holds the engine lock. May return null only when fontconfig cannot be initialized at all.
std::shared_ptr<const InstalledFonts> CurrentFonts(bool checkForChanges);

// Folds a face name for case-insensitive comparison, as GDI compares face names.
std::u16string FoldName(std::u16string_view name);

// The user's locale as GDI sees it: its character set, and the language used for localized family
// names ("ja", "zh-cn", "zh-tw", "ko", or "en").
BYTE UserLocaleCharset();
const char* UserNameLanguage();

// The FreeType library of the engine. Caller holds the engine lock.
FT_Library FreeTypeLibrary();

// The design metrics of a face that the Windows text metrics derive from, in font units (for a
// bitmap-only font: in pixels of its first strike, with unitsPerEm its pixel size).
struct DesignMetrics {
    int unitsPerEm = 0;
    int winAscent = 0;
    int winDescent = 0;
    int lineAscender = 0;   // hhea ascender
    int lineDescender = 0;  // hhea descender (negative below the baseline)
    int lineGap = 0;
    int averageWidth = 0;
    int maximumAdvance = 0;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // the font's bounding box
    int weightClass = 400;
    bool fixedPitch = false;
    bool scalable = true;
    bool cff = false;
    bool symbolEncoding = false;
    BYTE family = FF_SWISS;  // FF_ROMAN, FF_SWISS, FF_MODERN, ...
    WCHAR firstChar = 0x20, lastChar = 0xFFFC, defaultChar = 0x1F, breakChar = 0x20;
    DWORD unicodeRanges[4] = {};
    DWORD codePageRanges[2] = {};
    bool hasCodePageRanges = false;
    // Lines: positions up from the baseline to the line's top, thicknesses.
    int underlinePosition = 0;
    int underlineThickness = 0;
    int strikeoutPosition = 0;
    int strikeoutThickness = 0;
};
bool ReadDesignMetrics(FT_Face face, DesignMetrics* metrics);

// The fields of a text metric record that follow from the face's design alone, the same for the
// realized font (TEXTMETRICW) and for its entry in a font enumeration (NEWTEXTMETRICW). familyBits
// is the family in the high nibble; outline is a TrueType (scalable) face.
template <typename TextMetric>
void SetDesignTextMetrics(TextMetric& tm, const DesignMetrics& design, BYTE familyBits,
                          bool outline) {
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = design.firstChar;
    tm.tmLastChar = design.lastChar;
    tm.tmDefaultChar = design.defaultChar;
    tm.tmBreakChar = design.breakChar;
    // TMPF_FIXED_PITCH set means a variable-pitch font (GDI's historical inversion).
    tm.tmPitchAndFamily =
        static_cast<BYTE>((design.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                          (outline ? TMPF_VECTOR | TMPF_TRUETYPE : 0) | (familyBits & 0xF0));
}

// ---- Faces at a size --------------------------------------------------------------------------

struct FaceSource;  // a font file and index known to FreeType's cache manager

// A glyph of a SizedFace: its integer pixel advance (used for both measuring and drawing) and its
// anti-aliased coverage bitmap, placed relative to the pen on the baseline.
struct GlyphImage {
    int advance = 0;
    int left = 0;  // from the pen position to the bitmap's left column
    int top = 0;   // from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    int pitch = 0;
    const uint8_t* coverage = nullptr;
};

// The result of shaping one string with one face.
struct ShapedRun {
    std::vector<WORD> glyphs;
    std::vector<uint32_t> clusters;  // first code unit of each glyph's cluster
    int64_t width = 0;               // sum of the glyphs' advances
};

// A glyph run composited once into one coverage mask, for runs drawn again and again.
struct RunImage {
    int64_t width = 0;  // sum of the glyphs' advances
    int left = 0;       // of the mask, from the run's pen start
    int top = 0;        // of the mask, from the cell top
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;  // columns × rows, no padding
};

class SizedFace {
  public:
    SizedFace(FaceSource* source, uint32_t ppem26, uint32_t width26, bool rendered);
    ~SizedFace();
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;

    // Cell metrics in pixels, as TEXTMETRICW reports them.
    int ascent = 0;
    int descent = 0;
    int height = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int averageWidth = 0;
    int maximumWidth = 0;
    // The box any glyph of a run can ink, relative to (pen start, cell top) and the run's end:
    // [x + inkLeft, x + width + inkRight) × [y + inkTop, y + inkBottom).
    int inkLeft = 0;
    int inkRight = 0;
    int inkTop = 0;
    int inkBottom = 0;
    // The underline and strikeout as GDI draws them: top rows from the cell top, heights.
    int underlineTop = 0;
    int underlineHeight = 1;
    int strikeoutTop = 0;
    int strikeoutHeight = 1;

    FaceSource* source;
    uint32_t ppem26;   // em height in 1/64 pixel
    uint32_t width26;  // em width in 1/64 pixel (differs when lfWidth asks for a narrower font)
    bool rendered;     // false above the largest size drawn: such a font measures but draws nothing

    // The glyph's image; the reference is valid until the next Glyph call on this face. A glyph id
    // the font does not have gives an empty image with advance 0.
    const GlyphImage& Glyph(WORD glyph);
    int Advance(WORD glyph) { return Glyph(glyph).advance; }
    // The glyph's image for drawing: Glyph's, or for sizes whose images the table does not keep,
    // a fresh lookup in FreeType's cache, valid until the next DrawnGlyph or Glyph call.
    const GlyphImage& DrawnGlyph(WORD glyph);
    // The shaped run of a string, from the shaping cache; valid until the next Shape call.
    const ShapedRun& Shape(const WCHAR* text, size_t length);
    // The composited image of a glyph run at the glyphs' own advances, from the run cache; null
    // for runs not worth caching (long runs, large sizes). Valid until the next Run call.
    const RunImage* Run(const WORD* glyphs, size_t count);

  private:
    struct GlyphSlot {
        uint32_t key = 0;  // glyph id + 1; 0 marks an empty slot
        GlyphImage image;
        void* node = nullptr;  // FTC_Node holding the image, released when the slot is cleared
    };
    struct ShapeSlot {
        uint64_t hash = 0;
        bool used = false;
        std::u16string text;
        ShapedRun run;
    };
    struct RunSlot {
        uint64_t hash = 0;
        bool used = false;
        std::vector<WORD> glyphs;
        RunImage image;
    };
    static constexpr size_t kGlyphSlots = 1024;  // power of two
    static constexpr size_t kRunSlots = 64;      // power of two
    static constexpr size_t kShapeSlots = 64;    // power of two

    GlyphImage LoadGlyph(WORD glyph, void** node);
    bool KeepsImages() const;
    void ClearGlyphs();

    std::vector<GlyphSlot> glyphSlots_;
    size_t glyphCount_ = 0;
    GlyphImage transient_;  // a large glyph not kept in the table
    void* transientNode_ = nullptr;
    std::vector<ShapeSlot> shapeSlots_;
    std::vector<RunSlot> runSlots_;
    // The entries found last, checked before hashing; null while being refilled.
    ShapeSlot* lastShape_ = nullptr;
    RunSlot* lastRun_ = nullptr;
    // The last string too long for the cache, and its run: a host that draws one long text many
    // times compares it once per call instead of shaping it again.
    ShapeSlot longShape_;
};

}  // namespace pvw::text

// What a FontObject realizes into on first use: the face at its pixel size and what the request
// resolved to. Immutable after creation except through the SizedFace caches (see Locking above).
namespace pvw::text {
class RealizedFont {
  public:
    std::shared_ptr<SizedFace> face;
    std::u16string faceName;
    TEXTMETRICW metrics{};
    BYTE localeCharset = ANSI_CHARSET;  // the user's character set when it was realized
};

// Realizes a logical font. stockFont marks the GDI's stock fonts, whose DEFAULT_CHARSET follows the
// user's locale as the system font does on Windows. Returns null only when no font is installed or
// memory runs out. Caller holds the GDI table lock (not the engine lock).
std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW& request, bool stockFont) noexcept;
}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_TEXT_ENGINE_H
