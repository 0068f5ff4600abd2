#include "font_faces.h"

#include <hb-ot.h>

#include <deque>
#include <map>
#include <utility>

namespace pvw::text {

FT_Library FreeTypeLibrary() {
    // Made again at the next call if memory ran out: a failure is never remembered.
    static FT_Library library = nullptr;
    if (library == nullptr && FT_Init_FreeType(&library) != 0) library = nullptr;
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
