// The font files in use: FreeType's library and cache manager, which opens faces and sizes on
// demand and keeps the rendered glyph images within its own budget, and one FaceSource per face
// realized, with its design and its HarfBuzz font.
#ifndef PVW_PLATFORM_TEXT_FONT_FACES_H
#define PVW_PLATFORM_TEXT_FONT_FACES_H

#include <memory>
#include <string>
#include <vector>

#include "design_metrics.h"
#include "font_smoothing.h"
#include "library_handles.h"

namespace pvw::text {

// A face of a font file known to FreeType's cache manager, which identifies it by its address: a
// source lives as long as the layer.
struct FaceSource {
    std::string file;
    int index = 0;
    DesignMetrics metrics;
    HbFontOwner shaper;           // what HarfBuzz shapes with
    std::vector<GaspRange> gasp;  // empty: the font has no gasp table
};

// The FreeType library of the layer, made at the first call that finds memory for it. Caller
// holds the engine lock.
FT_Library FreeTypeLibrary();

// FreeType's cache manager and its caches, made at the first call that finds memory for them;
// null until then. Caller holds the engine lock.
struct FaceCaches {
    FTC_Manager manager = nullptr;
    FTC_ImageCache images = nullptr;
    FTC_CMapCache cmaps = nullptr;
};
const FaceCaches& TheFaceCaches();

// The source of a face, opened and read on first use; null when FreeType or HarfBuzz cannot read
// it or memory runs out (the next call tries again). Caller holds the engine lock.
FaceSource* SourceFor(const std::string& file, int index);

// A reference to a node of FreeType's image cache: the node, and the glyph image it holds, stay in
// the cache while referenced. Whoever destroys one holds the engine lock.
struct ReleaseNode {
    void operator()(FTC_NodeRec_* node) const;
};
using NodeReference = std::unique_ptr<FTC_NodeRec_, ReleaseNode>;

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_FONT_FACES_H
