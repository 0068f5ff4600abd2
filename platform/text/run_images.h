// Composited runs: a glyph run's images put once into one coverage mask, for runs drawn again
// and again, and the per-face cache of them.
#ifndef PVW_PLATFORM_TEXT_RUN_IMAGES_H
#define PVW_PLATFORM_TEXT_RUN_IMAGES_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "bounded_cache.h"
#include "coverage_blend.h"
#include "glyph_images.h"

namespace pvw::text {

struct RunImage {
    int64_t width = 0;  // sum of the glyphs' advances
    int left = 0;       // of the mask, from the run's pen start
    int top = 0;        // of the mask, from the cell top
    int columns = 0;
    int rows = 0;
    int channels = 1;               // 3: sub-pixel coverage, red, green, blue
    std::vector<uint8_t> coverage;  // columns × channels × rows, no padding
    // Pixels that two or more glyphs ink, in a smoothed run: a gamma blend of two coverages one
    // after the other is not the blend of their sum, so these are left out of the mask (zero
    // there) and kept glyph by glyph, in the run's order, to be blended in turn after it.
    std::vector<CoveragePixel> layers;

    // The whole block as last blended over a ground of one colour: most copies of a run land on
    // a plain page, and there the result is the same pixels every time, so it is copied rather
    // than blended again. Only ever read or written under the table lock.
    struct OverPlainGround {
        bool valid = false;
        uint32_t ground = 0;  // the ground pixel as the surface stores it
        uint32_t color = 0;   // the text colour asked for
        GlyphMode mode = GlyphMode::kGrey;
        std::vector<uint32_t> pixels;  // columns × rows
    };
    mutable OverPlainGround plainGround;

    // Where the block was last drawn, to guess where it goes next: a grid of copies steps by the
    // same amount from one copy to the next. Only ever read or written under the table lock.
    struct LastDrawn {
        const void* pixels = nullptr;  // the surface's memory, null before the first draw
        int64_t left = 0;
        int64_t top = 0;
    };
    mutable LastDrawn lastDrawn;
};

// A long glyph run laid out once: each glyph's pen offset from the run's start, with consecutive
// copies of one glyph that has no advance (so drawn again and again at one place) folded into one
// step drawn that many times. A text of characters the font lacks is thousands of its fallback
// glyph; when that glyph has no advance at a small size, the whole run is one step.
struct RunStep {
    int64_t pen = 0;     // from the run's pen start
    uint32_t times = 0;  // how many copies of the glyph are drawn here, one after another
    WORD glyph = 0;
};

struct RunLayout {
    int64_t width = 0;    // sum of the glyphs' advances
    bool ordered = true;  // pens never decrease: the steps over a span of columns can be searched
    std::vector<RunStep> steps;
};

// The composited runs of one face at a size.
class RunImages {
  public:
    RunImages();

    // The composited run, from the cache or made and kept; null for runs not worth keeping (long
    // runs, sizes whose glyph images are not kept, sizes that draw nothing). ascent is the face's,
    // from the cell top to the baseline. Valid until 63 other runs have been added.
    const RunImage* Run(GlyphImages& images, int ascent, const WORD* glyphs, size_t count);

    // The layout of a run too long to composite, from the cache or made and kept; null when it
    // cannot be made (memory) or is too long to keep. A host that draws one long text at every
    // place of a grid then walks the glyphs once, not once for each place. Valid until another
    // layout has been added.
    const RunLayout* Layout(GlyphImages& images, const WORD* glyphs, size_t count);

  private:
    struct Glyphs {
        const WORD* data;
        size_t size;
    };
    struct Keys {
        static uint64_t Hash(const Glyphs& glyphs) { return HashUnits(glyphs.data, glyphs.size); }
        static bool Same(const std::vector<WORD>& kept, const Glyphs& glyphs) {
            return kept.size() == glyphs.size && SameUnits(kept.data(), glyphs.data, glyphs.size);
        }
        static std::vector<WORD> Make(const Glyphs& glyphs) {
            return std::vector<WORD>(glyphs.data, glyphs.data + glyphs.size);
        }
    };
    BoundedCache<std::vector<WORD>, RunImage, Keys> runs_;
    BoundedCache<std::vector<WORD>, RunLayout, Keys> layouts_;
};

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_RUN_IMAGES_H
