// Glyph images: a face's glyphs at a size rendered by FreeType into coverage bitmaps, with their
// integer pixel advances. FreeType's image cache holds the images; each face at a size keeps
// references to the ones it has used, so that measuring and drawing find a glyph's advance and
// coverage without asking FreeType again.
//
// How a glyph is rendered is chosen in one place, GlyphRendering below, from the face and its
// size: the load flags FreeType renders with (and so the pixel mode of the coverage it gives).
#ifndef PVW_PLATFORM_TEXT_GLYPH_IMAGES_H
#define PVW_PLATFORM_TEXT_GLYPH_IMAGES_H

#include <windows.h>

#include <cstdint>

#include "bounded_cache.h"
#include "font_faces.h"

namespace pvw::text {

// A glyph's integer pixel advance (used for both measuring and drawing) and its anti-aliased
// coverage bitmap, placed relative to the pen on the baseline. No coverage: nothing to draw.
struct GlyphImage {
    int advance = 0;
    int left = 0;  // from the pen position to the bitmap's left column
    int top = 0;   // from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    int pitch = 0;
    const uint8_t* coverage = nullptr;
};

// How the glyphs of a face at a size are loaded and rendered.
struct GlyphRendering {
    FT_Int32 loadFlags = 0;
    bool rendered = true;  // false: outlines are only measured, nothing is drawn
};

// A glyph image being drawn, holding FreeType's node while it is: images too large to keep are
// looked up for each drawing.
class DrawnGlyph {
  public:
    DrawnGlyph() = default;
    DrawnGlyph(const GlyphImage& image, NodeReference node);
    DrawnGlyph(DrawnGlyph&&) = default;
    DrawnGlyph& operator=(DrawnGlyph&&) = delete;
    ~DrawnGlyph();

    const GlyphImage& image() const { return image_; }

  private:
    GlyphImage image_;
    NodeReference node_;
};

// The glyphs of one face at one size. Used under the GDI table lock; takes the engine lock itself
// when it asks FreeType.
class GlyphImages {
  public:
    GlyphImages(FaceSource* source, uint32_t ppem26, uint32_t width26, bool rendered);
    ~GlyphImages();
    GlyphImages(const GlyphImages&) = delete;
    GlyphImages& operator=(const GlyphImages&) = delete;

    // The glyph's advance and, for sizes whose images are kept, its image; valid until 1023 other
    // glyphs have been added. A glyph id the font does not have gives an empty image with
    // advance 0.
    const GlyphImage& Glyph(WORD glyph);
    int Advance(WORD glyph) { return Glyph(glyph).advance; }
    // The glyph's image for drawing, at every size that draws.
    DrawnGlyph Draw(WORD glyph);
    // Whether Glyph gives images: up to a size at which the kept images cannot pin hundreds of
    // megabytes.
    bool KeepsImages() const { return keepsImages_; }
    bool Renders() const { return rendering_.rendered; }

  private:
    struct Kept {
        GlyphImage image;
        NodeReference node;  // holds the image in FreeType's cache
    };
    struct Keys {
        static uint64_t Hash(WORD glyph) { return HashInteger(glyph); }
        static bool Same(WORD kept, WORD glyph) { return kept == glyph; }
        static WORD Make(WORD glyph) { return glyph; }
    };

    // Caller holds the engine lock.
    GlyphImage Load(WORD glyph, NodeReference* node) const;

    FaceSource* source_;
    uint32_t ppem26_;
    uint32_t width26_;
    GlyphRendering rendering_;
    bool keepsImages_;
    BoundedCache<WORD, Kept, Keys> kept_;
};

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_GLYPH_IMAGES_H
