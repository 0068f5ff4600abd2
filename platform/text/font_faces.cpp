#include "font_faces.h"

#include <freetype/ftlcdfil.h>
#include <freetype/tttables.h>
#include <freetype/tttags.h>
#include <hb-ot.h>

#include <deque>
#include <map>
#include <new>
#include <utility>

namespace pvw::text {

FT_Library FreeTypeLibrary() {
    // Made again at the next call if memory ran out: a failure is never remembered.
    static FT_Library library = nullptr;
    if (library == nullptr && FT_Init_FreeType(&library) != 0) library = nullptr;
    if (library != nullptr) {
        // ClearType's colour fringes are softened by a filter across neighbouring sub-pixels.
        // A FreeType built without the filter renders sub-pixels its own way and says so here.
        static bool filtered = false;
        if (!filtered) {
            FT_Library_SetLcdFilter(library, FT_LCD_FILTER_DEFAULT);
            filtered = true;
        }
    }
    return library;
}

namespace {

FT_Error RequestFace(FTC_FaceID id, FT_Library library, FT_Pointer, FT_Face* face) {
    auto* source = static_cast<FaceSource*>(id);
    return FT_New_Face(library, source->file.c_str(), source->index, face);
}

struct Sources {
    std::deque<FaceSource> sources;  // never shrinks: FreeType's cache refers to them by address
    std::map<std::pair<std::string, int>, FaceSource*> index;
};

Sources& TheSources() {
    // Created once and never destroyed, like the GDI table: text may be drawn during exit.
    static Sources* const sources = new Sources;
    return *sources;
}

// The face's gasp table, if it has a well-formed one: ranges of sizes and how each is rasterized.
std::vector<GaspRange> ReadGasp(FT_Face face) {
    std::vector<GaspRange> ranges;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_gasp, 0, nullptr, &length) != 0 || length < 4) return ranges;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_gasp, 0, table.data(), &length) != 0) return ranges;
    auto word = [&](size_t at) { return static_cast<uint16_t>(table[at] << 8 | table[at + 1]); };
    const size_t count = word(2);
    if (word(0) > 1 || 4 + count * 4 > table.size()) return ranges;
    for (size_t i = 0; i < count; ++i) {
        ranges.push_back(GaspRange{word(4 + i * 4), word(6 + i * 4)});
    }
    return ranges;
}

}  // namespace

const FaceCaches& TheFaceCaches() {
    static FaceCaches* const caches = new FaceCaches;
    // Made again later if memory ran out the first time: a failure is never remembered.
    if (caches->manager == nullptr) {
        FT_Library library = FreeTypeLibrary();
        FTC_Manager made = nullptr;
        if (library != nullptr &&
            FTC_Manager_New(library, 8, 32, 8u << 20, RequestFace, nullptr, &made) == 0) {
            FtcManagerOwner manager(made);
            FaceCaches fresh;
            if (FTC_ImageCache_New(manager.get(), &fresh.images) == 0 &&
                FTC_CMapCache_New(manager.get(), &fresh.cmaps) == 0) {
                fresh.manager = manager.release();  // kept for the layer's life
                *caches = fresh;
            }
        }
    }
    return *caches;
}

void ReleaseNode::operator()(FTC_NodeRec_* node) const {
    FTC_Node_Unref(node, TheFaceCaches().manager);
}

FaceSource* SourceFor(const std::string& file, int index) {
    Sources& all = TheSources();
    auto key = std::make_pair(file, index);
    auto found = all.index.find(key);
    if (found != all.index.end()) return found->second;
    const FaceCaches& caches = TheFaceCaches();
    if (caches.manager == nullptr) return nullptr;
    FaceSource& source = all.sources.emplace_back();
    source.file = file;
    source.index = index;
    // The source is not kept when it cannot be read, nor when memory runs out: the next
    // realization tries again.
    auto forget = [&] {
        FTC_Manager_RemoveFaceID(caches.manager, &source);
        all.sources.pop_back();
        return nullptr;
    };
    FT_Face face = nullptr;
    if (FTC_Manager_LookupFace(caches.manager, &source, &face) != 0 ||
        !ReadDesignMetrics(face, &source.metrics)) {
        return forget();
    }
    try {
        source.gasp = ReadGasp(face);
    } catch (const std::bad_alloc&) {
        return forget();
    }
    // FreeType read the file, so a failure here is memory running out.
    const HbBlobOwner blob(hb_blob_create_from_file_or_fail(file.c_str()));
    const HbFaceOwner shapingFace(
        blob == nullptr ? hb_face_get_empty()
                        : hb_face_create(blob.get(), static_cast<unsigned>(index) & 0xFFFFu));
    if (shapingFace.get() == hb_face_get_empty()) return forget();
    source.shaper.reset(hb_font_create(shapingFace.get()));
    if (source.shaper.get() == hb_font_get_empty()) return forget();
    if (const unsigned instance = static_cast<unsigned>(index) >> 16; instance > 0) {
        hb_font_set_var_named_instance(source.shaper.get(), instance - 1);
    }
    all.index.emplace(std::move(key), &source);
    return &source;
}

}  // namespace pvw::text
