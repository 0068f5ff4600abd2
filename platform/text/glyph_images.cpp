#include "glyph_images.h"

#include <freetype/ftglyph.h>

#include <algorithm>
#include <new>
#include <utility>

#include "text_lock.h"

namespace pvw::text {

namespace {

// Light hinting: the auto-hinter snaps horizontal stems and the x-height to whole pixel rows and
// leaves the horizontal shapes and advances alone. At 1–10 pixels that keeps text legible and
// evenly spaced where full hinting distorts glyph widths and no hinting smears every stem over two
// rows. Outlines are always rendered anti-aliased; embedded bitmaps would be 1-bit.
constexpr FT_Int32 kRenderFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kBitmapFontFlags = FT_LOAD_TARGET_NORMAL | FT_LOAD_RENDER;
// Fonts too large to draw are only measured, from unhinted outlines.
constexpr FT_Int32 kMeasureFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Glyph images up to this size stay referenced; larger ones are looked up in FreeType's cache on
// every drawing, so that the kept references cannot pin hundreds of megabytes.
constexpr uint32_t kMaxKeptPixels = 256;
// The glyphs kept per face at a size: more than a script's letters and digits, at most a few
// megabytes of references at the largest kept size.
constexpr size_t kKeptGlyphs = 1024;

GlyphRendering RenderingFor(const FaceSource& source, bool rendered) {
    GlyphRendering rendering;
    rendering.rendered = rendered;
    rendering.loadFlags =
        !rendered ? kMeasureFlags : (source.metrics.scalable ? kRenderFlags : kBitmapFontFlags);
    return rendering;
}

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

DrawnGlyph::DrawnGlyph(const GlyphImage& image, NodeReference node)
    : image_(image), node_(std::move(node)) {}

DrawnGlyph::~DrawnGlyph() {
    if (node_ != nullptr) {
        auto lock = EngineLock();
        node_.reset();
    }
}

GlyphImages::GlyphImages(FaceSource* source, uint32_t ppem26, uint32_t width26, bool rendered)
    : source_(source),
      ppem26_(ppem26),
      width26_(width26),
      rendering_(RenderingFor(*source, rendered)),
      keepsImages_(ppem26 <= kMaxKeptPixels * 64 && width26 <= kMaxKeptPixels * 64),
      kept_(kKeptGlyphs) {}

GlyphImages::~GlyphImages() {
    // Nothing kept, nothing to release: a face that failed to be made is undone without the lock,
    // which its maker may hold.
    if (kept_.size() == 0) return;
    auto lock = EngineLock();
    kept_.Clear();
}

GlyphImage GlyphImages::Load(WORD glyph, NodeReference* node) const {
    GlyphImage image;
    node->reset();
    const FaceCaches& caches = TheFaceCaches();
    if (caches.manager == nullptr) throw std::bad_alloc();
    FTC_ScalerRec scaler{};
    scaler.face_id = source_;
    scaler.width = width26_;
    scaler.height = ppem26_;
    scaler.pixel = 0;  // sizes in 1/64 point at 72 dpi: fractional pixel sizes
    scaler.x_res = 72;
    scaler.y_res = 72;
    FT_Glyph loaded = nullptr;
    FTC_Node loadedNode = nullptr;
    const FT_Error error = FTC_ImageCache_LookupScaler(
        caches.images, &scaler, static_cast<FT_ULong>(rendering_.loadFlags), glyph, &loaded,
        rendering_.rendered ? &loadedNode : nullptr);
    NodeReference reference(loadedNode);
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (error != 0 || loaded == nullptr) return image;  // a glyph id the font does not have
    // Integer pixel advances, the same for measuring and drawing.
    image.advance = ClampToInt((static_cast<int64_t>(loaded->advance.x) + 0x8000) >> 16);
    if (!rendering_.rendered || loaded->format != FT_GLYPH_FORMAT_BITMAP) return image;
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(loaded);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.width == 0 ||
        bitmap.rows == 0) {
        // Empty glyphs (the space) and bitmap-font strikes in other pixel modes draw nothing.
        // Bitmap-only fonts in 1-bit strikes are the rare exception this accepts.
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
    *node = std::move(reference);
    return image;
}

const GlyphImage& GlyphImages::Glyph(WORD glyph) {
    if (Kept* kept = kept_.Find(glyph)) return kept->image;
    // Declared first so that the entry evicted below is released while the lock is held.
    auto lock = EngineLock();
    Kept fresh;
    fresh.image = Load(glyph, &fresh.node);
    if (!keepsImages_) {
        // Large glyphs are kept for their advance only; Draw looks their images up anew.
        fresh.node.reset();
        GlyphImage advanceOnly;
        advanceOnly.advance = fresh.image.advance;
        fresh.image = advanceOnly;
    }
    return kept_.Insert(glyph, fresh).image;
}

DrawnGlyph GlyphImages::Draw(WORD glyph) {
    if (keepsImages_ || !rendering_.rendered) return DrawnGlyph(Glyph(glyph), nullptr);
    auto lock = EngineLock();
    NodeReference node;
    const GlyphImage image = Load(glyph, &node);
    return DrawnGlyph(image, std::move(node));
}

}  // namespace pvw::text
