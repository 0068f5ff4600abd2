// Glyph images: a face's glyphs at a size rendered by FreeType into coverage bitmaps, with their
// integer pixel advances. FreeType's image cache holds the images; each face at a size keeps
// references to the ones it has used, so that measuring and drawing find a glyph's advance and
// coverage without asking FreeType again.
//
// How a glyph is rendered is chosen in one place, GlyphRendering below, from the face, its size and
// the rasterization its font asks for: the load flags FreeType renders with (and so the pixel mode
// of the bitmap it gives), turned into the coverage the blend takes.
#ifndef PVW_PLATFORM_TEXT_GLYPH_IMAGES_H
#define PVW_PLATFORM_TEXT_GLYPH_IMAGES_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "bounded_cache.h"
#include "font_faces.h"
#include "font_smoothing.h"

namespace pvw::text {

// A glyph's integer pixel advance (used for both measuring and drawing) and its coverage bitmap,
// placed relative to the pen on the baseline. No coverage: nothing to draw.
struct GlyphImage {
    int advance = 0;
    int left = 0;   // from the pen position to the bitmap's left column
    int top = 0;    // from the baseline up to the bitmap's top row
    int width = 0;  // in pixels
    int rows = 0;
    int pitch = 0;     // in bytes
    int channels = 1;  // 3: sub-pixel coverage, red, green and blue of each pixel in turn
    const uint8_t* coverage = nullptr;
};

// The rows of a face's cell at a size, in pixels from the baseline: what a glyph may ink.
struct CellRows {
    int ascent = 0;
    int descent = 0;
};

// How the glyphs of a face at a size are loaded and rendered.
struct GlyphRendering {
    FT_Int32 loadFlags = 0;  // what the image and the advance are loaded with
    GlyphMode mode = GlyphMode::kGrey;
    bool rendered = true;  // false: outlines are only measured, nothing is drawn
};

// A glyph image being drawn, owning its coverage while it is: images too large to keep are
// rendered for each drawing.
class DrawnGlyph {
  public:
    DrawnGlyph() = default;
    DrawnGlyph(const GlyphImage& image, std::vector<uint8_t> pixels);
    DrawnGlyph(DrawnGlyph&&) = default;
    DrawnGlyph& operator=(DrawnGlyph&&) = delete;

    const GlyphImage& image() const { return image_; }

  private:
    GlyphImage image_;
    std::vector<uint8_t> pixels_;
};

// The glyphs of one face at one size. Used under the GDI table lock; takes the engine lock itself
// when it asks FreeType.
class GlyphImages {
  public:
    GlyphImages(FaceSource* source, uint32_t ppem26, uint32_t width26, bool rendered,
                Rasterization rasterization, CellRows cell);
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
    GlyphMode Mode() const { return rendering_.mode; }

  private:
    struct Kept {
        GlyphImage image;
        std::vector<uint8_t> pixels;  // the coverage the image points to
    };
    struct Keys {
        static uint64_t Hash(WORD glyph) { return HashInteger(glyph); }
        static bool Same(WORD kept, WORD glyph) { return kept == glyph; }
        static WORD Make(WORD glyph) { return glyph; }
    };

    // The glyph's advance and, when drawn, its coverage copied into pixels. Caller holds the engine
    // lock.
    GlyphImage Load(WORD glyph, std::vector<uint8_t>* pixels) const;

    FaceSource* source_;
    uint32_t ppem26_;
    uint32_t width26_;
    CellRows cell_;
    GlyphRendering rendering_;
    bool keepsImages_;
    BoundedCache<WORD, Kept, Keys> kept_;
};

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_GLYPH_IMAGES_H
