#include "glyph_images.h"

#include <freetype/ftglyph.h>
#include <freetype/ftoutln.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "coverage_blend.h"
#include "int_range.h"
#include "text_lock.h"

namespace pvw::text {

namespace {

// A glyph's advance comes from the same load as its image: where outlines are hinted the advance
// is the hinted one, so that glyphs hinted to whole pixels (bi-level ones above all) are spaced as
// their shapes were fitted, and measuring and drawing agree in every mode.
// Embedded bitmaps are left out of outline fonts in every mode, so that a face's glyphs look the
// same at every size of a mode.
constexpr FT_Int32 kBitmapFontFlags = FT_LOAD_TARGET_NORMAL | FT_LOAD_RENDER;
// Fonts too large to draw are only measured, from unhinted outlines.
constexpr FT_Int32 kMeasureFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Glyph images up to this size are kept; larger ones are rendered from FreeType's cache on every
// drawing, so that the kept images cannot hold hundreds of megabytes.
constexpr uint32_t kMaxKeptPixels = 256;
// The glyphs kept per face at a size: more than a script's letters and digits, at most a few
// megabytes at the largest kept size.
constexpr size_t kKeptGlyphs = 1024;

FT_Int32 OutlineFlags(Rasterization rasterization) {
    switch (rasterization.mode) {
        case GlyphMode::kBiLevel:
            // Full hinting for the monochrome rasterizer: TrueType instructions where the font
            // has them. The hinted outline is rasterized here (RenderBiLevel), not by FreeType.
            return FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;
        case GlyphMode::kSubpixel:
            return FT_LOAD_TARGET_LCD | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP;
        case GlyphMode::kGrey:
            break;
    }
    return FT_LOAD_TARGET_NORMAL | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP;
}

GlyphRendering RenderingFor(const FaceSource& source, bool rendered, Rasterization rasterization) {
    GlyphRendering rendering;
    rendering.rendered = rendered;
    rendering.mode = rasterization.mode;
    if (!rendered) {
        rendering.loadFlags = kMeasureFlags;
    } else if (!source.metrics.scalable) {
        // A bitmap font's strikes are drawn as they are, whatever smoothing asks for.
        rendering.loadFlags = kBitmapFontFlags;
        rendering.mode = GlyphMode::kGrey;
    } else {
        rendering.loadFlags = OutlineFlags(rasterization);
    }
    return rendering;
}

// Copies FreeType's bitmap into pixels as coverage (one byte a pixel, or three for sub-pixel
// bitmaps) and describes it in image. False for bitmaps that draw nothing.
bool CopyCoverage(const FT_Bitmap& bitmap, GlyphMode mode, bool scalable,
                  std::vector<uint8_t>* pixels, GlyphImage& image) {
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr) return false;
    int channels = 1;
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_MONO:
            break;
        case FT_PIXEL_MODE_GRAY:
            if (bitmap.num_grays != 256) return false;
            break;
        case FT_PIXEL_MODE_LCD:
            channels = 3;
            if (bitmap.width % 3 != 0) return false;
            break;
        default:
            return false;  // other strikes of bitmap-only fonts draw nothing
    }
    const int bytes = static_cast<int>(bitmap.width);  // per row, sub-pixels counted
    const int rows = static_cast<int>(bitmap.rows);
    pixels->assign(static_cast<size_t>(bytes) * rows, 0);
    const bool levelled = mode == GlyphMode::kGrey && scalable;
    for (int y = 0; y < rows; ++y) {
        // A negative pitch lists the rows bottom first.
        const int from = bitmap.pitch < 0 ? rows - 1 - y : y;
        const uint8_t* in = bitmap.buffer + static_cast<ptrdiff_t>(from) * std::abs(bitmap.pitch);
        uint8_t* out = pixels->data() + static_cast<size_t>(y) * bytes;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < bytes; ++x) out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (levelled) {
            for (int x = 0; x < bytes; ++x) out[x] = GreyLevel(in[x]);
        } else {
            std::memcpy(out, in, static_cast<size_t>(bytes));
        }
    }
    image.width = bytes / channels;
    image.rows = rows;
    image.pitch = bytes;
    image.channels = channels;
    image.coverage = pixels->data();
    return true;
}

// Cuts a glyph image to the rows of the cell: GDI draws no part of a glyph above the font's
// ascent or below its descent, which the font's Windows ascent and descent are there to bound.
// False when nothing is left.
bool CutToCell(const CellRows& cell, std::vector<uint8_t>* pixels, GlyphImage& image) {
    const int first = std::clamp(image.top - cell.ascent, 0, image.rows);
    const int last = std::clamp(image.top + cell.descent, first, image.rows);
    if (first == last) return false;
    if (first > 0 || last < image.rows) {
        pixels->erase(pixels->begin() + static_cast<ptrdiff_t>(last) * image.pitch, pixels->end());
        pixels->erase(pixels->begin(),
                      pixels->begin() + static_cast<ptrdiff_t>(first) * image.pitch);
        image.top -= first;
        image.rows = last - first;
        image.coverage = pixels->data();
    }
    return true;
}

// Rasterizes a hinted outline bi-level, into the box of the whole pixels its control box
// touches (from the floor of its left and bottom edges to the ceiling of its right and top), cut
// to the rows of the cell. FreeType's own bi-level rendering rounds that box to the nearest pixel
// edges instead, and so cuts off a pixel that drop-out control turns on outside it: where a stem
// thinner than a pixel covers no pixel centre, the rasterizer picks a pixel on either side, and
// GDI draws the one it picks (a 9-pixel "l" of Liberation Sans one pixel left of where the rounded
// box puts it, the stem of a "b" beside its bowl). The cell is cut before rasterizing, as GDI
// cuts it: drop-out control then settles a stroke that leaves the cell on the cell's last row.
// False for an outline that draws nothing. Caller holds the engine lock.
bool RenderBiLevel(const FT_Outline& outline, const CellRows& cell, std::vector<uint8_t>* pixels,
                   GlyphImage& image) {
    if (outline.n_points <= 0 || outline.n_contours <= 0) return false;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const FT_Pos left = box.xMin >> 6;
    // At least one pixel each way: a stroke with no width or height still covers its drop-outs.
    const FT_Pos right = std::max(left + 1, (box.xMax + 63) >> 6);
    const FT_Pos bottom = std::max<FT_Pos>(box.yMin >> 6, -cell.descent);
    const FT_Pos top =
        std::min<FT_Pos>(std::max((box.yMin >> 6) + 1, (box.yMax + 63) >> 6), cell.ascent);
    // An outline more than 65535 pixels across or down draws nothing: no glyph of a font at the
    // largest size drawn comes near that, and its bitmap alone would take gigabytes.
    if (top <= bottom || right - left > 0xFFFF || top - bottom > 0xFFFF) return false;
    FT_Library library = FreeTypeLibrary();
    if (library == nullptr) throw std::bad_alloc();
    FT_Outline placed{};
    if (FT_Outline_New(library, static_cast<FT_UInt>(outline.n_points), outline.n_contours,
                       &placed) != 0) {
        throw std::bad_alloc();
    }
    struct Placed {
        FT_Library library;
        FT_Outline* outline;
        ~Placed() { FT_Outline_Done(library, outline); }
    } owner{library, &placed};
    FT_Outline_Copy(&outline, &placed);
    FT_Outline_Translate(&placed, -left * 64, -bottom * 64);
    FT_Bitmap bitmap{};
    bitmap.width = static_cast<unsigned>(right - left);
    bitmap.rows = static_cast<unsigned>(top - bottom);
    bitmap.pitch = static_cast<int>((bitmap.width + 7) / 8);
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    std::vector<uint8_t> bits(static_cast<size_t>(bitmap.pitch) * bitmap.rows, 0);
    bitmap.buffer = bits.data();
    const FT_Error error = FT_Outline_Get_Bitmap(library, &placed, &bitmap);
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (error != 0 || !CopyCoverage(bitmap, GlyphMode::kBiLevel, true, pixels, image)) {
        return false;
    }
    image.left = ClampToInt(left);
    image.top = ClampToInt(top);
    return true;
}

}  // namespace

DrawnGlyph::DrawnGlyph(const GlyphImage& image, std::vector<uint8_t> pixels)
    : image_(image), pixels_(std::move(pixels)) {
    if (!pixels_.empty()) image_.coverage = pixels_.data();
}

GlyphImages::GlyphImages(FaceSource* source, uint32_t ppem26, uint32_t width26, bool rendered,
                         Rasterization rasterization, CellRows cell)
    : source_(source),
      ppem26_(ppem26),
      width26_(width26),
      cell_(cell),
      rendering_(RenderingFor(*source, rendered, rasterization)),
      keepsImages_(ppem26 <= kMaxKeptPixels * 64 && width26 <= kMaxKeptPixels * 64),
      kept_(kKeptGlyphs) {}

GlyphImages::~GlyphImages() = default;

GlyphImage GlyphImages::Load(WORD glyph, std::vector<uint8_t>* pixels) const {
    GlyphImage image;
    pixels->clear();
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
    // Held while the image is copied.
    const NodeReference reference(loadedNode);
    if (error == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    if (error != 0 || loaded == nullptr) return image;  // a glyph id the font does not have
    // Integer pixel advances, the same for measuring and drawing.
    image.advance = ClampToInt((static_cast<int64_t>(loaded->advance.x) + 0x8000) >> 16);
    if (!rendering_.rendered) return image;
    if (loaded->format == FT_GLYPH_FORMAT_OUTLINE && rendering_.mode == GlyphMode::kBiLevel) {
        if (!RenderBiLevel(reinterpret_cast<FT_OutlineGlyph>(loaded)->outline, cell_, pixels,
                           image)) {
            pixels->clear();
        }
        return image;
    }
    if (loaded->format != FT_GLYPH_FORMAT_BITMAP) return image;
    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(loaded);
    if (!CopyCoverage(bitmapGlyph->bitmap, rendering_.mode, source_->metrics.scalable, pixels,
                      image)) {
        // Empty glyphs (the space) draw nothing.
        pixels->clear();
        return image;
    }
    image.left = bitmapGlyph->left;
    image.top = bitmapGlyph->top;
    // A bitmap font's strikes are drawn as they are.
    if (source_->metrics.scalable && !CutToCell(cell_, pixels, image)) {
        pixels->clear();
        image = GlyphImage{image.advance};
    }
    return image;
}

const GlyphImage& GlyphImages::Glyph(WORD glyph) {
    if (Kept* kept = kept_.Find(glyph)) return kept->image;
    // Declared first so that the entry evicted below is released while the lock is held.
    auto lock = EngineLock();
    Kept fresh;
    fresh.image = Load(glyph, &fresh.pixels);
    if (!keepsImages_) {
        // Large glyphs are kept for their advance only; Draw renders their images anew.
        fresh.pixels.clear();
        GlyphImage advanceOnly;
        advanceOnly.advance = fresh.image.advance;
        fresh.image = advanceOnly;
    }
    return kept_.Insert(glyph, fresh).image;
}

DrawnGlyph GlyphImages::Draw(WORD glyph) {
    if (keepsImages_ || !rendering_.rendered) return DrawnGlyph(Glyph(glyph), {});
    auto lock = EngineLock();
    std::vector<uint8_t> pixels;
    const GlyphImage image = Load(glyph, &pixels);
    return DrawnGlyph(image, std::move(pixels));
}

}  // namespace pvw::text
