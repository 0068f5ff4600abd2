// Faces at a size, their glyph and shaping caches, and the font mapper.
//
// FreeType's cache manager owns the open faces, their sizes and the rendered glyph images; a
// SizedFace keeps references to the images it has used in an open-addressed table, so that the
// drawing and measuring paths find a glyph's advance and coverage with one probe. HarfBuzz turns
// strings into glyph indices once per (face at a size, string); the result is kept in a small
// direct-mapped cache.
#include <freetype/ftcache.h>
#include <freetype/ftglyph.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

#include "text_engine.h"

namespace pvw::text {

struct FaceSource {
    std::string file;
    int index = 0;
    DesignMetrics metrics;
    hb_font_t* shaper = nullptr;  // null when HarfBuzz cannot read the file: the cmap is used
};

namespace {

// Light hinting: the auto-hinter snaps horizontal stems and the x-height to whole pixel rows and
// leaves the horizontal shapes and advances alone. At 1–10 pixels that keeps text legible and
// evenly spaced where full hinting distorts glyph widths and no hinting smears every stem over two
// rows. Outlines are always rendered anti-aliased; embedded bitmaps would be 1-bit.
constexpr FT_Int32 kRenderFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kBitmapFontFlags = FT_LOAD_TARGET_NORMAL | FT_LOAD_RENDER;
// Fonts too large to draw are only measured, from unhinted outlines.
constexpr FT_Int32 kMeasureFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Sizes. Metrics are exact up to kMaxPixelHeight; larger requests (lfHeight −2147483648 among
// them) are clamped to it. Glyphs are drawn up to kMaxDrawnPixels per em: one glyph image is then
// at most a few megabytes. Larger fonts measure as usual and draw nothing.
constexpr int64_t kMaxPixelHeight = 16384;
constexpr int64_t kMaxDrawnPixels = 2048;
// Glyph images up to this size stay referenced by the glyph table; larger ones are looked up in
// FreeType's cache on every use, so that the table cannot pin hundreds of megabytes.
constexpr uint32_t kMaxKeptPixels = 256;
// A request of height 0 asks for the default size: the 16-pixel cell of the system font.
constexpr int64_t kDefaultCellHeight = 16;

FT_Error RequestFace(FTC_FaceID id, FT_Library library, FT_Pointer, FT_Face* face) {
    auto* source = static_cast<FaceSource*>(id);
    return FT_New_Face(library, source->file.c_str(), source->index, face);
}

struct Engine {
    FTC_Manager manager = nullptr;
    FTC_ImageCache images = nullptr;
    FTC_CMapCache cmaps = nullptr;
    hb_buffer_t* buffer = nullptr;
    std::deque<FaceSource> sources;  // never shrinks: FreeType's cache refers to them by address
    std::map<std::pair<std::string, int>, FaceSource*> sourceIndex;
    std::vector<std::shared_ptr<SizedFace>> recentFaces;  // most recently used first

    struct Mapping {
        size_t family = 0;
        size_t face = 0;
        BYTE charset = ANSI_CHARSET;
    };
    uint64_t mappingGeneration = 0;
    std::unordered_map<std::u16string, Mapping> mappings;
};

// Caller holds the engine lock.
Engine* TheEngine() {
    // Created once and never destroyed, like the GDI table: text may be drawn during exit.
    static Engine* const engine = new Engine;
    // FreeType's caches and HarfBuzz's buffer are made on first need, and made again later if
    // memory ran out the first time: a failure is never remembered.
    if (engine->manager == nullptr) {
        FT_Library library = FreeTypeLibrary();
        FTC_Manager manager = nullptr;
        if (library != nullptr &&
            FTC_Manager_New(library, 8, 32, 8u << 20, RequestFace, nullptr, &manager) == 0) {
            if (FTC_ImageCache_New(manager, &engine->images) == 0 &&
                FTC_CMapCache_New(manager, &engine->cmaps) == 0) {
                engine->manager = manager;
            } else {
                FTC_Manager_Done(manager);
            }
        }
    }
    if (engine->buffer == nullptr || !hb_buffer_allocation_successful(engine->buffer)) {
        if (engine->buffer != nullptr) hb_buffer_destroy(engine->buffer);
        engine->buffer = hb_buffer_create();
    }
    return engine;
}

int64_t RoundDivide(int64_t numerator, int64_t denominator) {
    // denominator > 0; rounds half away from zero.
    if (numerator >= 0) return (numerator + denominator / 2) / denominator;
    return -((-numerator + denominator / 2) / denominator);
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

FaceSource* SourceFor(Engine& engine, const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto found = engine.sourceIndex.find(key);
    if (found != engine.sourceIndex.end()) return found->second;
    if (engine.manager == nullptr) return nullptr;
    FaceSource& source = engine.sources.emplace_back();
    source.file = file;
    source.index = index;
    FT_Face face = nullptr;
    if (FTC_Manager_LookupFace(engine.manager, &source, &face) != 0 ||
        !ReadDesignMetrics(face, &source.metrics)) {
        FTC_Manager_RemoveFaceID(engine.manager, &source);
        engine.sources.pop_back();
        return nullptr;
    }
    // FreeType read the file, so a failure here is memory running out: the source is not kept,
    // and the next realization tries again.
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    hb_face_t* shapingFace = blob == nullptr
                                 ? hb_face_get_empty()
                                 : hb_face_create(blob, static_cast<unsigned>(index) & 0xFFFFu);
    hb_blob_destroy(blob);
    source.shaper =
        shapingFace == hb_face_get_empty() ? hb_font_get_empty() : hb_font_create(shapingFace);
    hb_face_destroy(shapingFace);
    if (source.shaper == hb_font_get_empty()) {
        FTC_Manager_RemoveFaceID(engine.manager, &source);
        engine.sources.pop_back();
        return nullptr;
    }
    if (const unsigned instance = static_cast<unsigned>(index) >> 16; instance > 0) {
        hb_font_set_var_named_instance(source.shaper, instance - 1);
    }
    engine.sourceIndex.emplace(std::move(key), &source);
    return &source;
}

}  // namespace

// ---- SizedFace --------------------------------------------------------------------------------

SizedFace::SizedFace(FaceSource* faceSource, uint32_t emHeight26, uint32_t emWidth26, bool draws)
    : source(faceSource), ppem26(emHeight26), width26(emWidth26), rendered(draws) {
    const DesignMetrics& design = source->metrics;
    const int64_t unitsTimes64 = int64_t{64} * design.unitsPerEm;
    auto scaleY = [&](int64_t value) {
        return ClampToInt(RoundDivide(value * ppem26, unitsTimes64));
    };
    auto scaleX = [&](int64_t value) {
        return ClampToInt(RoundDivide(value * width26, unitsTimes64));
    };
    ascent = scaleY(design.winAscent);
    descent = scaleY(design.winDescent);
    height = ascent + descent;
    internalLeading = std::max(0, height - ClampToInt(RoundDivide(ppem26, 64)));
    const int cellUnits = design.winAscent + design.winDescent;
    externalLeading = scaleY(
        std::max(0, design.lineGap - (cellUnits - (design.lineAscender - design.lineDescender))));
    averageWidth = std::max(1, scaleX(design.averageWidth));
    maximumWidth = std::max(1, scaleX(design.maximumAdvance));
    // Hinting and anti-aliasing may spill a pixel beyond the outline's box: pad by two.
    inkLeft = std::min(0, scaleX(design.xMin)) - 2;
    inkRight = std::max(0, scaleX(design.xMax)) + 2;
    inkTop = std::min(0, ascent - scaleY(design.yMax)) - 2;
    inkBottom = std::max(height, ascent - scaleY(design.yMin)) + 2;
    underlineHeight = std::max(1, scaleY(design.underlineThickness));
    underlineTop = std::clamp(ascent - scaleY(design.underlinePosition), 0,
                              std::max(0, height - underlineHeight));
    strikeoutHeight = std::max(1, scaleY(design.strikeoutThickness));
    strikeoutTop = std::clamp(ascent - scaleY(design.strikeoutPosition), 0,
                              std::max(0, height - strikeoutHeight));
    glyphSlots_.resize(kGlyphSlots);
    shapeSlots_.resize(kShapeSlots);
    runSlots_.resize(kRunSlots);
}

SizedFace::~SizedFace() {
    auto lock = EngineLock();
    ClearGlyphs();
}

void SizedFace::ClearGlyphs() {
    // Caller holds the engine lock.
    Engine* engine = TheEngine();
    for (GlyphSlot& slot : glyphSlots_) {
        if (slot.node != nullptr) FTC_Node_Unref(static_cast<FTC_Node>(slot.node), engine->manager);
        slot = GlyphSlot{};
    }
    if (transientNode_ != nullptr) {
        FTC_Node_Unref(static_cast<FTC_Node>(transientNode_), engine->manager);
        transientNode_ = nullptr;
    }
    glyphCount_ = 0;
}

GlyphImage SizedFace::LoadGlyph(WORD glyph, void** node) {
    // Caller holds the engine lock.
    Engine* engine = TheEngine();
    GlyphImage image;
    *node = nullptr;
    if (engine->manager == nullptr) throw std::bad_alloc();
    FTC_ScalerRec scaler{};
    scaler.face_id = source;
    scaler.width = width26;
    scaler.height = ppem26;
    scaler.pixel = 0;  // sizes in 1/64 point at 72 dpi: fractional pixel sizes
    scaler.x_res = 72;
    scaler.y_res = 72;
    FT_Glyph loaded = nullptr;
    FTC_Node loadedNode = nullptr;
    const FT_Int32 flags =
        !rendered ? kMeasureFlags : (source->metrics.scalable ? kRenderFlags : kBitmapFontFlags);
    const FT_Error error =
        FTC_ImageCache_LookupScaler(engine->images, &scaler, static_cast<FT_ULong>(flags), glyph,
                                    &loaded, rendered ? &loadedNode : nullptr);
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (error != 0 || loaded == nullptr) return image;  // a glyph id the font does not have
    // Integer pixel advances, the same for measuring and drawing.
    image.advance = ClampToInt((static_cast<int64_t>(loaded->advance.x) + 0x8000) >> 16);
    if (!rendered || loaded->format != FT_GLYPH_FORMAT_BITMAP) {
        if (loadedNode != nullptr) FTC_Node_Unref(loadedNode, engine->manager);
        return image;
    }
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(loaded);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.width == 0 ||
        bitmap.rows == 0) {
        // Empty glyphs (the space) and bitmap-font strikes in other pixel modes draw nothing.
        // Bitmap-only fonts in 1-bit strikes are the rare exception this accepts.
        FTC_Node_Unref(loadedNode, engine->manager);
        return image;
    }
    image.left = bitmapGlyph->left;
    image.top = bitmapGlyph->top;
    image.width = static_cast<int>(bitmap.width);
    image.rows = static_cast<int>(bitmap.rows);
    image.pitch = bitmap.pitch;
    image.coverage = bitmap.buffer;
    if (bitmap.pitch < 0) {
        image.coverage = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1) * -bitmap.pitch;
    }
    *node = loadedNode;
    return image;
}

const GlyphImage& SizedFace::Glyph(WORD glyph) {
    const uint32_t key = uint32_t{glyph} + 1;
    size_t index = (key * 0x9E3779B1u) >> 22;  // the top 10 bits, for 1024 slots
    static_assert(kGlyphSlots == 1024);
    for (;;) {
        const GlyphSlot& slot = glyphSlots_[index];
        if (slot.key == key) return slot.image;
        if (slot.key == 0) break;
        index = (index + 1) & (kGlyphSlots - 1);
    }
    auto lock = EngineLock();
    void* node = nullptr;
    GlyphImage image = LoadGlyph(glyph, &node);
    if (!KeepsImages()) {
        // Large glyphs are kept for their advance only; DrawnGlyph looks their images up anew.
        if (node != nullptr) FTC_Node_Unref(static_cast<FTC_Node>(node), TheEngine()->manager);
        node = nullptr;
        GlyphImage advanceOnly;
        advanceOnly.advance = image.advance;
        image = advanceOnly;
    }
    if (glyphCount_ + 1 > kGlyphSlots * 3 / 4) {
        ClearGlyphs();
        index = (key * 0x9E3779B1u) >> 22;
    }
    while (glyphSlots_[index].key != 0) index = (index + 1) & (kGlyphSlots - 1);
    GlyphSlot& slot = glyphSlots_[index];
    slot.key = key;
    slot.image = image;
    slot.node = node;
    ++glyphCount_;
    return slot.image;
}

const GlyphImage& SizedFace::DrawnGlyph(WORD glyph) {
    if (KeepsImages() || !rendered) return Glyph(glyph);
    auto lock = EngineLock();
    if (transientNode_ != nullptr) {
        FTC_Node_Unref(static_cast<FTC_Node>(transientNode_), TheEngine()->manager);
        transientNode_ = nullptr;
    }
    transient_ = LoadGlyph(glyph, &transientNode_);
    return transient_;
}

bool SizedFace::KeepsImages() const {
    return ppem26 <= kMaxKeptPixels * 64 && width26 <= kMaxKeptPixels * 64;
}

namespace {

// A plain loop: the strings compared here are a few units long, shorter than a memcmp call costs.
template <typename Unit>
bool SameUnits(const Unit* kept, const Unit* asked, size_t length, size_t keptLength) {
    return keptLength == length &&
           (length == 0 || std::memcmp(kept, asked, length * sizeof(Unit)) == 0);
}

// Hashes 16-bit units four at a time: the cache keys are a handful of units long and hashed on
// every call, so a multiply per unit would be most of a lookup's cost.
uint64_t HashUnits(const void* units, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(units);
    uint64_t hash = (length + 1) * 0x9E3779B97F4A7C15u;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + 2 * i, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
        hash ^= hash >> 31;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + 2 * i, 2 * (length - i));
    hash = (hash ^ tail) * 0x94D049BB133111EBu;
    return hash ^ (hash >> 29);
}

// What GetCharacterPlacementW without GCP_USEKERNING and GCP_LIGATE gives: glyphs in logical
// order, neither kerned nor ligated.
const hb_feature_t kShapingFeatures[] = {
    {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('h', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

// Caller holds the engine lock.
void ShapeInto(FaceSource* source, const WCHAR* text, size_t length, ShapedRun& run) {
    run.glyphs.clear();
    run.clusters.clear();
    run.width = 0;
    Engine* engine = TheEngine();
    const size_t units = std::min<size_t>(length, INT32_MAX / 2);
    if (source->shaper != nullptr && engine->buffer != nullptr &&
        hb_buffer_allocation_successful(engine->buffer)) {
        hb_buffer_t* buffer = engine->buffer;
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text),
                            static_cast<int>(units), 0, static_cast<int>(units));
        hb_buffer_guess_segment_properties(buffer);
        // Logical order: GetCharacterPlacementW reorders only when GCP_REORDER asks for it.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_shape(source->shaper, buffer, kShapingFeatures, std::size(kShapingFeatures));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        if (hb_buffer_allocation_successful(buffer)) {
            run.glyphs.reserve(count);
            run.clusters.reserve(count);
            for (unsigned i = 0; i < count; ++i) {
                run.glyphs.push_back(
                    info[i].codepoint <= 0xFFFFu ? static_cast<WORD>(info[i].codepoint) : WORD{0});
                run.clusters.push_back(info[i].cluster);
            }
            return;
        }
        run.glyphs.clear();
        run.clusters.clear();
    }
    // Without HarfBuzz: one glyph per character from the font's Unicode cmap.
    for (size_t i = 0; i < units; ++i) {
        uint32_t character = text[i];
        const size_t start = i;
        if (character >= 0xD800 && character < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            character = 0x10000 + ((character - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        const FT_UInt glyph = engine->cmaps == nullptr
                                  ? 0
                                  : FTC_CMapCache_Lookup(engine->cmaps, source, -1, character);
        run.glyphs.push_back(glyph <= 0xFFFFu ? static_cast<WORD>(glyph) : WORD{0});
        run.clusters.push_back(static_cast<uint32_t>(start));
    }
}

}  // namespace

const ShapedRun& SizedFace::Shape(const WCHAR* text, size_t length) {
    // Longer strings are rare (the hot path shapes a few characters); only the last of them is
    // kept, instead of occupying the cache.
    constexpr size_t kMaxCachedLength = 256;
    ShapedRun* run = &longShape_.run;
    if (length > kMaxCachedLength) {
        if (longShape_.used && longShape_.text.size() == length &&
            std::memcmp(longShape_.text.data(), text, length * sizeof(WCHAR)) == 0) {
            return longShape_.run;
        }
        longShape_.used = false;
        longShape_.text.assign(text, length);
        {
            auto lock = EngineLock();
            ShapeInto(source, text, length, *run);
        }
        longShape_.used = true;
    } else {
        // The same string again (the preview's case, thousands of times a paint): no hashing.
        if (lastShape_ != nullptr &&
            SameUnits(lastShape_->text.data(), text, length, lastShape_->text.size())) {
            return lastShape_->run;
        }
        const uint64_t hash = HashUnits(text, length);
        ShapeSlot& slot = shapeSlots_[hash & (kShapeSlots - 1)];
        lastShape_ = nullptr;
        if (slot.used && slot.hash == hash &&
            SameUnits(slot.text.data(), text, length, slot.text.size())) {
            lastShape_ = &slot;
            return slot.run;
        }
        slot.used = false;
        slot.text.assign(text, length);
        slot.hash = hash;
        run = &slot.run;
        {
            auto lock = EngineLock();
            ShapeInto(source, text, length, *run);
        }
        slot.used = true;
        lastShape_ = &slot;
    }
    int64_t width = 0;
    for (WORD glyph : run->glyphs) width += Advance(glyph);
    run->width = width;
    return *run;
}

namespace {

// Crops a run's mask to the pixels it inks: tiny fonts render mostly empty rows and columns, and a
// run that inks nothing (spaces, or a font at one pixel) then costs no blend at all.
void TrimToInk(RunImage& run) {
    int left = run.columns, right = 0, top = run.rows, bottom = 0;
    for (int y = 0; y < run.rows; ++y) {
        const uint8_t* row = run.coverage.data() + static_cast<size_t>(y) * run.columns;
        for (int x = 0; x < run.columns; ++x) {
            if (row[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (left >= right) {
        run.columns = run.rows = 0;
        run.coverage.clear();
        return;
    }
    if (left == 0 && top == 0 && right == run.columns && bottom == run.rows) return;
    const int columns = right - left;
    std::vector<uint8_t> cropped(static_cast<size_t>(columns) * (bottom - top));
    for (int y = top; y < bottom; ++y) {
        std::memcpy(cropped.data() + static_cast<size_t>(y - top) * columns,
                    run.coverage.data() + static_cast<size_t>(y) * run.columns + left, columns);
    }
    run.coverage = std::move(cropped);
    run.left += left;
    run.top += top;
    run.columns = columns;
    run.rows = bottom - top;
}

}  // namespace

const RunImage* SizedFace::Run(const WORD* glyphs, size_t count) {
    constexpr size_t kMaxCachedGlyphs = 64;
    if (count > kMaxCachedGlyphs || !rendered || !KeepsImages()) return nullptr;
    if (lastRun_ != nullptr &&
        SameUnits(lastRun_->glyphs.data(), glyphs, count, lastRun_->glyphs.size())) {
        return &lastRun_->image;
    }
    const uint64_t hash = HashUnits(glyphs, count);
    RunSlot& slot = runSlots_[hash & (kRunSlots - 1)];
    lastRun_ = nullptr;
    if (slot.used && slot.hash == hash &&
        SameUnits(slot.glyphs.data(), glyphs, count, slot.glyphs.size())) {
        lastRun_ = &slot;
        return &slot.image;
    }
    slot.used = false;
    slot.hash = hash;
    slot.glyphs.assign(glyphs, glyphs + count);
    RunImage& run = slot.image;
    // The union of the glyph images, relative to (pen start, cell top).
    int64_t pen = 0;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (size_t i = 0; i < count; ++i) {
        const GlyphImage& image = Glyph(glyphs[i]);
        if (image.coverage != nullptr) {
            left = std::min<int64_t>(left, pen + image.left);
            right = std::max<int64_t>(right, pen + image.left + image.width);
            top = std::min<int64_t>(top, ascent - image.top);
            bottom = std::max<int64_t>(bottom, ascent - image.top + image.rows);
        }
        pen += image.advance;
    }
    run.width = pen;
    run.coverage.clear();
    if (left >= right || top >= bottom) {
        run.left = run.top = run.columns = run.rows = 0;
    } else {
        // Sizes are bounded: at most 64 glyphs of at most kMaxKeptPixels per em.
        run.left = static_cast<int>(left);
        run.top = static_cast<int>(top);
        run.columns = static_cast<int>(right - left);
        run.rows = static_cast<int>(bottom - top);
        run.coverage.assign(static_cast<size_t>(run.columns) * static_cast<size_t>(run.rows), 0);
        pen = 0;
        for (size_t i = 0; i < count; ++i) {
            const GlyphImage& image = Glyph(glyphs[i]);
            if (image.coverage != nullptr) {
                // Overlapping edges add up, as they do when glyphs are blended one by one.
                const int64_t column = pen + image.left - left;
                const int64_t row = ascent - image.top - top;
                for (int y = 0; y < image.rows; ++y) {
                    const uint8_t* in = image.coverage + static_cast<ptrdiff_t>(y) * image.pitch;
                    uint8_t* out = run.coverage.data() + (row + y) * run.columns + column;
                    for (int x = 0; x < image.width; ++x) {
                        out[x] = static_cast<uint8_t>(std::min(255, out[x] + in[x]));
                    }
                }
            }
            pen += image.advance;
        }
        TrimToInk(run);
    }
    slot.used = true;
    lastRun_ = &slot;
    return &run;
}

// ---- The font mapper --------------------------------------------------------------------------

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

std::string ToUtf8(std::u16string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return result;
}

// What fontconfig's matcher picks for the face name (if any), the character set's language and
// the pitch and family; null when it picks nothing the font set knows.
const FamilyRecord* MatchWithFontconfig(const InstalledFonts& fonts, std::u16string_view face,
                                        BYTE charset, const LOGFONTW& request) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    if (!face.empty()) {
        const std::string name = ToUtf8(face);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    }
    const BYTE pitch = request.lfPitchAndFamily & 0x03;
    const BYTE family = request.lfPitchAndFamily & 0xF0;
    const char* generic = family == FF_ROMAN                              ? "serif"
                          : (family == FF_MODERN || pitch == FIXED_PITCH) ? "monospace"
                                                                          : "sans-serif";
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    if (const char* language = LanguageOfCharset(charset)) {
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    }
    const int weight = request.lfWeight > 0 ? std::clamp<LONG>(request.lfWeight, 1, 1000) : 400;
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(fonts.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fonts.config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;
    const FamilyRecord* found = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        const FaceRecord* record = nullptr;
        if (!fonts.FindFace(reinterpret_cast<const char*>(file), index, &found, &record)) {
            found = nullptr;
        }
    }
    FcPatternDestroy(match);
    return found;
}

Engine::Mapping Resolve(const InstalledFonts& fonts, const LOGFONTW& request, bool stockFont) {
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
    if (chosen == nullptr) {
        // An installed face that lacks the character set loses to a face that has it, as in
        // GDI's mapper, where the character set weighs more than the name.
        const FamilyRecord* matched = MatchWithFontconfig(
            fonts, fonts.FindFamily(face) != nullptr ? std::u16string_view() : face, wanted,
            request);
        if (acceptable(matched) || named == nullptr) chosen = matched;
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
    if (chosen == nullptr) chosen = &fonts.families.front();

    Engine::Mapping mapping;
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

}  // namespace

std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW& request, bool stockFont) noexcept {
    std::shared_ptr<SizedFace> evicted;  // destroyed after the engine lock is released
    try {
        auto lock = EngineLock();
        Engine& engine = *TheEngine();
        std::shared_ptr<const InstalledFonts> fonts = CurrentFonts(false);
        if (fonts == nullptr || fonts->families.empty()) return nullptr;

        if (engine.mappingGeneration != fonts->generation || engine.mappings.size() > 256) {
            engine.mappings.clear();
            engine.mappingGeneration = fonts->generation;
        }
        std::u16string key = MappingKey(request, stockFont);
        auto found = engine.mappings.find(key);
        if (found == engine.mappings.end()) {
            found =
                engine.mappings.emplace(std::move(key), Resolve(*fonts, request, stockFont)).first;
        }
        const Engine::Mapping mapping = found->second;
        const FamilyRecord& family = fonts->families[mapping.family];
        const FaceRecord& faceRecord = family.faces[mapping.face];
        FaceSource* source = SourceFor(engine, faceRecord.file, faceRecord.index);
        if (source == nullptr) return nullptr;
        const DesignMetrics& design = source->metrics;

        // Height: negative asks for the em height, positive for the cell height (ascent plus
        // descent), in pixels. Computed in 64 bits: −2147483648 has no 32-bit negation.
        const int64_t cellUnits = design.winAscent + design.winDescent;
        int64_t ppem26 = 0;
        int64_t cellHeight = 0;
        const int64_t requested = request.lfHeight;
        if (requested < 0) {
            ppem26 = std::min(-requested, kMaxPixelHeight) * 64;
        } else {
            cellHeight = std::min(requested == 0 ? kDefaultCellHeight : requested, kMaxPixelHeight);
            ppem26 = RoundDivide(cellHeight * 64 * design.unitsPerEm, cellUnits);
        }
        if (!design.scalable) {
            ppem26 = int64_t{64} * design.unitsPerEm;  // a bitmap font has the sizes of its strikes
            cellHeight = 0;
        }
        ppem26 = std::clamp<int64_t>(ppem26, 64, kMaxPixelHeight * 64);
        int64_t width26 = ppem26;
        if (request.lfWidth != 0 && design.scalable) {
            // lfWidth asks for an average character width: scale the em horizontally.
            const int64_t width =
                std::min<int64_t>(std::abs(int64_t{request.lfWidth}), kMaxPixelHeight);
            width26 = std::clamp<int64_t>(
                RoundDivide(width * 64 * design.unitsPerEm, std::max(1, design.averageWidth)), 64,
                kMaxPixelHeight * 64);
        }
        const bool draws = ppem26 <= kMaxDrawnPixels * 64 && width26 <= kMaxDrawnPixels * 64;

        std::shared_ptr<SizedFace> sized;
        for (size_t i = 0; i < engine.recentFaces.size(); ++i) {
            const std::shared_ptr<SizedFace>& candidate = engine.recentFaces[i];
            if (candidate->source == source && candidate->ppem26 == ppem26 &&
                candidate->width26 == width26 &&
                (cellHeight == 0 || candidate->height == cellHeight)) {
                sized = candidate;
                std::rotate(engine.recentFaces.begin(), engine.recentFaces.begin() + i,
                            engine.recentFaces.begin() + i + 1);
                break;
            }
        }
        constexpr size_t kRecentFaces = 16;
        // Room first, so that the insertion below cannot throw while the engine lock is held
        // (a SizedFace destroyed there would take the lock again).
        engine.recentFaces.reserve(kRecentFaces + 1);
        if (sized == nullptr) {
            sized = std::make_shared<SizedFace>(source, static_cast<uint32_t>(ppem26),
                                                static_cast<uint32_t>(width26), draws);
            if (cellHeight > 0 && sized->height != cellHeight) {
                // A cell-height request gets exactly that cell; the rounding goes to the descent.
                sized->ascent = std::min<int>(sized->ascent, static_cast<int>(cellHeight));
                sized->descent = static_cast<int>(cellHeight) - sized->ascent;
                sized->height = static_cast<int>(cellHeight);
                sized->internalLeading =
                    std::max(0, sized->height - ClampToInt(RoundDivide(ppem26, 64)));
                sized->inkBottom = std::max(sized->inkBottom, sized->height + 2);
            }
            engine.recentFaces.insert(engine.recentFaces.begin(), sized);
            if (engine.recentFaces.size() > kRecentFaces) {
                evicted = std::move(engine.recentFaces.back());
                engine.recentFaces.pop_back();
            }
        }

        auto realized = std::make_shared<RealizedFont>();
        realized->face = sized;
        realized->faceName = family.name;
        realized->localeCharset = UserLocaleCharset();
        TEXTMETRICW& tm = realized->metrics;
        tm.tmHeight = sized->height;
        tm.tmAscent = sized->ascent;
        tm.tmDescent = sized->descent;
        tm.tmInternalLeading = sized->internalLeading;
        tm.tmExternalLeading = sized->externalLeading;
        tm.tmAveCharWidth = sized->averageWidth;
        tm.tmMaxCharWidth = sized->maximumWidth;
        tm.tmWeight = faceRecord.weight;
        tm.tmOverhang = 0;
        tm.tmItalic = faceRecord.italic ? 1 : 0;
        tm.tmUnderlined = request.lfUnderline ? 1 : 0;
        tm.tmStruckOut = request.lfStrikeOut ? 1 : 0;
        SetDesignTextMetrics(tm, design, family.pitchAndFamily,
                             family.fontType == TRUETYPE_FONTTYPE);
        tm.tmCharSet = mapping.charset;
        lock.unlock();
        evicted.reset();
        return realized;
    } catch (...) {
        // Out of memory: the font cannot be realized, and the calls using it fail.
    }
    return nullptr;
}

}  // namespace pvw::text
