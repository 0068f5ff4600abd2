#include "run_images.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pvw::text {

namespace {

// Crops a run's mask to the pixels it inks: tiny fonts render mostly empty rows and columns, and a
// run that inks nothing (spaces, or a font at one pixel) then costs no blend at all.
void TrimToInk(RunImage& run) {
    const int channels = run.channels;
    const size_t stride = static_cast<size_t>(run.columns) * channels;
    int left = run.columns, right = 0, top = run.rows, bottom = 0;
    for (int y = 0; y < run.rows; ++y) {
        const uint8_t* row = run.coverage.data() + y * stride;
        for (size_t at = 0; at < stride; ++at) {
            if (row[at] == 0) continue;
            const int x = static_cast<int>(at) / channels;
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
    const size_t croppedStride = static_cast<size_t>(columns) * channels;
    std::vector<uint8_t> cropped(croppedStride * (bottom - top));
    for (int y = top; y < bottom; ++y) {
        std::memcpy(cropped.data() + (y - top) * croppedStride,
                    run.coverage.data() + y * stride + static_cast<size_t>(left) * channels,
                    croppedStride);
    }
    run.coverage = std::move(cropped);
    run.left += left;
    run.top += top;
    run.columns = columns;
    run.rows = bottom - top;
}

// Calls visit(image, column, row) for each glyph image of the run that goes into its mask, with
// the image's place in the mask, in the run's order. Every image of a face at a size has the
// run's channels; one that has not (a bitmap font's strike) is left out rather than misread.
template <typename Visit>
void ForEachImage(GlyphImages& images, int ascent, const WORD* glyphs, size_t count, int64_t left,
                  int64_t top, int channels, Visit visit) {
    int64_t pen = 0;
    for (size_t i = 0; i < count; ++i) {
        const GlyphImage& image = images.Glyph(glyphs[i]);
        if (image.coverage != nullptr && image.channels == channels) {
            visit(image, pen + image.left - left, ascent - image.top - top);
        }
        pen += image.advance;
    }
}

// Whether a pixel of an image (channels bytes at in) inks anything.
bool Inks(const uint8_t* in, int channels) {
    uint8_t any = 0;
    for (int channel = 0; channel < channels; ++channel) any |= in[channel];
    return any != 0;
}

// The run's glyph images put into one mask, relative to (pen start, cell top). Where glyphs do
// not overlap their coverage is added into the mask and the run is one blend. A bi-level pixel
// that two glyphs ink is full either way; a smoothed one is not the blend of the sum, so those
// pixels are kept as layers, one a glyph, and blended in turn as glyph-by-glyph drawing blends
// them.
void Compose(GlyphImages& images, int ascent, const WORD* glyphs, size_t count, RunImage& run) {
    // The union of the glyph images, relative to (pen start, cell top).
    int64_t pen = 0;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (size_t i = 0; i < count; ++i) {
        const GlyphImage& image = images.Glyph(glyphs[i]);
        if (image.coverage != nullptr) {
            left = std::min<int64_t>(left, pen + image.left);
            right = std::max<int64_t>(right, pen + image.left + image.width);
            top = std::min<int64_t>(top, ascent - image.top);
            bottom = std::max<int64_t>(bottom, ascent - image.top + image.rows);
        }
        pen += image.advance;
    }
    run.width = pen;
    run.channels = images.Mode() == GlyphMode::kSubpixel ? 3 : 1;
    if (left >= right || top >= bottom) {
        run.left = run.top = run.columns = run.rows = 0;
        return;
    }
    // Sizes are bounded: at most 64 glyphs of a size whose images are kept.
    run.left = static_cast<int>(left);
    run.top = static_cast<int>(top);
    run.columns = static_cast<int>(right - left);
    run.rows = static_cast<int>(bottom - top);
    const int channels = run.channels;
    const size_t stride = static_cast<size_t>(run.columns) * channels;
    run.coverage.assign(stride * static_cast<size_t>(run.rows), 0);
    // How many glyphs ink each pixel, up to two; not needed where any overlap draws full.
    const bool layered = images.Mode() != GlyphMode::kBiLevel;
    std::vector<uint8_t> inked;
    if (layered) inked.assign(static_cast<size_t>(run.columns) * run.rows, 0);
    bool overlaps = false;
    ForEachImage(
        images, ascent, glyphs, count, left, top, channels,
        [&](const GlyphImage& image, int64_t column, int64_t row) {
            const int bytes = image.width * channels;
            for (int y = 0; y < image.rows; ++y) {
                const uint8_t* in = image.coverage + static_cast<ptrdiff_t>(y) * image.pitch;
                uint8_t* out = run.coverage.data() + (row + y) * static_cast<int64_t>(stride) +
                               column * channels;
                for (int x = 0; x < bytes; ++x) {
                    out[x] = static_cast<uint8_t>(std::min(255, out[x] + in[x]));
                }
                if (!layered) continue;
                uint8_t* seen = inked.data() + (row + y) * run.columns + column;
                for (int x = 0; x < image.width; ++x) {
                    if (!Inks(in + x * channels, channels)) continue;
                    if (seen[x] != 0) overlaps = true;
                    seen[x] = static_cast<uint8_t>(std::min(2, seen[x] + 1));
                }
            }
        });
    if (overlaps) {
        ForEachImage(images, ascent, glyphs, count, left, top, channels,
                     [&](const GlyphImage& image, int64_t column, int64_t row) {
                         for (int y = 0; y < image.rows; ++y) {
                             const uint8_t* in =
                                 image.coverage + static_cast<ptrdiff_t>(y) * image.pitch;
                             const uint8_t* seen = inked.data() + (row + y) * run.columns + column;
                             for (int x = 0; x < image.width; ++x) {
                                 if (seen[x] < 2 || !Inks(in + x * channels, channels)) continue;
                                 CoveragePixel layer;
                                 layer.column = static_cast<int>(column + x);
                                 layer.row = static_cast<int>(row + y);
                                 std::memcpy(layer.coverage, in + x * channels, channels);
                                 run.layers.push_back(layer);
                             }
                         }
                     });
    }
    // Cropping keeps every layer's pixel: the sum there inks.
    const int uncroppedLeft = run.left, uncroppedTop = run.top;
    TrimToInk(run);
    const size_t croppedStride = static_cast<size_t>(run.columns) * channels;
    for (CoveragePixel& layer : run.layers) {
        layer.column -= run.left - uncroppedLeft;
        layer.row -= run.top - uncroppedTop;
        std::memset(run.coverage.data() + layer.row * croppedStride +
                        static_cast<size_t>(layer.column) * channels,
                    0, channels);
    }
}

// Runs longer than this are drawn glyph by glyph.
constexpr size_t kMaxKeptGlyphs = 64;

// Layouts of runs longer than this are not kept: one would pin more than about 100 MB.
constexpr size_t kMaxLaidOutGlyphs = size_t{1} << 22;

void LayOut(GlyphImages& images, const WORD* glyphs, size_t count, RunLayout& layout) {
    int64_t pen = 0;
    for (size_t i = 0; i < count; ++i) {
        const int advance = images.Advance(glyphs[i]);
        // The same glyph again at the same pen: the one before it has no advance.
        if (!layout.steps.empty() && layout.steps.back().glyph == glyphs[i] &&
            layout.steps.back().pen == pen && layout.steps.back().times < UINT32_MAX) {
            ++layout.steps.back().times;
        } else {
            layout.steps.push_back(RunStep{pen, 1, glyphs[i]});
        }
        if (advance < 0) layout.ordered = false;
        pen += advance;
    }
    layout.width = pen;
}

}  // namespace

RunImages::RunImages() : runs_(64), layouts_(2) {}

const RunLayout* RunImages::Layout(GlyphImages& images, const WORD* glyphs, size_t count) {
    if (count > kMaxLaidOutGlyphs) return nullptr;
    const Glyphs key{glyphs, count};
    if (RunLayout* kept = layouts_.Find(key)) return kept;
    try {
        RunLayout layout;
        LayOut(images, glyphs, count, layout);
        return &layouts_.Insert(key, layout);
    } catch (const std::bad_alloc&) {
        return nullptr;  // drawn glyph by glyph
    }
}

const RunImage* RunImages::Run(GlyphImages& images, int ascent, const WORD* glyphs, size_t count) {
    if (count > kMaxKeptGlyphs || !images.Renders() || !images.KeepsImages()) return nullptr;
    const Glyphs key{glyphs, count};
    if (RunImage* kept = runs_.Find(key)) return kept;
    RunImage run;
    Compose(images, ascent, glyphs, count, run);
    return &runs_.Insert(key, run);
}

}  // namespace pvw::text
