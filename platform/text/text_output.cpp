// The glyph output functions: ExtTextOutW and TextOutW, drawing a string or glyph run into the
// DC's bitmap, glyph by glyph or as one composited run.
//
// They hold the GDI table lock for their whole run: the DC, its font, its bitmap's pixels and the
// face caches stay valid and unshared meanwhile. Running out of memory while shaping or
// compositing gives the function's failure value; nothing else is caught, so a hardware fault
// translated into an exception (a bad pointer from the caller) reaches the caller as it would
// through gdi32.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "block_pixels.h"
#include "coverage_blend.h"
#include "dc_font.h"
#include "gdi/gdi_objects.h"
#include "int_range.h"
#include "trace/trace.h"

using pvw::gdi::DeviceContextObject;
using pvw::gdi::Rect;
using pvw::gdi::Surface;
using pvw::text::ClampToInt;
using pvw::text::FontOf;
using pvw::text::RealizedFont;
using pvw::text::ShapedRun;
using pvw::text::SizedFace;

namespace {

Rect ClampedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return Rect{ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
}

Rect FromRECT(const RECT& rect) { return Rect{rect.left, rect.top, rect.right, rect.bottom}; }

// Fills the cell's background when the DC's background mode is OPAQUE.
void FillCell(const DeviceContextObject& dc, const SizedFace& face, const Surface& surface,
              const Rect& clip, int64_t x, int64_t y, int64_t width) {
    if (dc.backgroundMode != OPAQUE) return;
    pvw::gdi::FillRect(surface, clip, ClampedRect(x, y, x + width, y + face.height),
                       pvw::gdi::PixelFromColor(dc.backgroundColor));
}

// Whether the block lies wholly inside the clip and the surface, on 32-bit pixels that all hold
// one value (given in ground).
bool PlainGroundUnder(const Surface& surface, const Rect& clip, int64_t left, int64_t top,
                      int columns, int rows, uint32_t& ground) {
    if (surface.format != nullptr || surface.monochrome || surface.pixels == nullptr) return false;
    const Rect area = surface.bounds();
    if (left < std::max(clip.left, area.left) || top < std::max(clip.top, area.top) ||
        left + columns > std::min(clip.right, area.right) ||
        top + rows > std::min(clip.bottom, area.bottom)) {
        return false;
    }
    const uint32_t* first = surface.row(static_cast<int>(top)) + left;
    ground = first[0];
    return pvw::text::block_pixels::AllEqual(first, surface.stride, columns, rows, ground);
}

// Keeps the block just blended over a plain ground with the run; without memory for it, the run
// is simply blended again next time.
void KeepBlock(const Surface& surface, int64_t left, int64_t top, uint32_t ground, uint32_t color,
               pvw::text::GlyphMode mode, const pvw::text::RunImage& run) {
    auto& kept = run.plainGround;
    kept.valid = false;
    try {
        kept.pixels.resize(static_cast<size_t>(run.columns) * run.rows);
    } catch (...) {
        return;
    }
    for (int row = 0; row < run.rows; ++row) {
        std::memcpy(kept.pixels.data() + static_cast<ptrdiff_t>(row) * run.columns,
                    surface.row(static_cast<int>(top) + row) + left,
                    static_cast<size_t>(run.columns) * sizeof(uint32_t));
    }
    kept.ground = ground;
    kept.color = color;
    kept.mode = mode;
    kept.valid = true;
}

// The caller of a grid of copies of one run draws the next copy one step (the same as the last)
// further on: its block's rows are fetched into the cache now, while the caller gets its next
// call ready, so that reading them then does not wait on memory. Nothing is read or written here;
// a wrong guess only costs the fetch.
void FetchNextBlock(const Surface& surface, int64_t left, int64_t top,
                    const pvw::text::RunImage& run) {
    auto& last = run.lastDrawn;
    const bool sameSurface = last.pixels == surface.pixels;
    const int64_t nextLeft = left + (left - last.left);
    const int64_t nextTop = top + (top - last.top);
    last.pixels = surface.pixels;
    last.left = left;
    last.top = top;
    if (!sameSurface || surface.format != nullptr || surface.pixels == nullptr) return;
    const Rect area = surface.bounds();
    if (nextLeft < area.left || nextTop < area.top || nextLeft + run.columns > area.right ||
        nextTop + run.rows > area.bottom) {
        return;
    }
    const uint32_t* first = surface.row(static_cast<int>(nextTop)) + nextLeft;
    const ptrdiff_t stride = surface.stride;
    const int lastColumn = run.columns - 1;
    for (int y = 0; y < run.rows; ++y, first += stride) {
        __builtin_prefetch(first, 1);
        __builtin_prefetch(first + lastColumn, 1);
    }
}

// Draws a composited run with its cell's top-left corner at (x, y) (after alignment).
void DrawRunImage(const DeviceContextObject& dc, const SizedFace& face, const Surface& surface,
                  const Rect& clip, int64_t x, int64_t y, const pvw::text::RunImage& run) {
    const int64_t left = x + run.left;
    const int64_t top = y + run.top;
    const bool inked = run.columns > 0 && left < clip.right && left + run.columns > clip.left &&
                       top < clip.bottom && top + run.rows > clip.top;
    if (dc.backgroundMode == OPAQUE) {
        FillCell(dc, face, surface, clip, x, y, run.width);
    } else if (!inked) {
        return;
    }
    if (inked) {
        const uint32_t color = pvw::gdi::PixelFromColor(dc.textColor);
        const pvw::text::GlyphMode mode = face.rasterization.mode;
        // A block wholly inside the clip on 32-bit pixels of one colour: the result depends only
        // on that colour, the text colour and the mode, so the last one is kept with the run.
        uint32_t ground = 0;
        const bool plain =
            PlainGroundUnder(surface, clip, left, top, run.columns, run.rows, ground);
        auto& kept = run.plainGround;
        FetchNextBlock(surface, left, top, run);
        if (plain && kept.valid && kept.ground == ground && kept.color == color &&
            kept.mode == mode) {
            pvw::text::block_pixels::Copy(kept.pixels.data(), run.columns, run.rows,
                                          surface.row(static_cast<int>(top)) + left,
                                          surface.stride);
            return;
        }
        pvw::text::BlendGlyphCoverage(surface, clip, left, top, run.coverage.data(), run.columns,
                                      run.rows, static_cast<ptrdiff_t>(run.columns) * run.channels,
                                      mode, color);
        // The pixels several glyphs ink, one glyph's coverage after another.
        pvw::text::BlendCoveragePixels(surface, clip, left, top, run.layers.data(),
                                       run.layers.size(), mode, color);
        if (plain) KeepBlock(surface, left, top, ground, color, mode, run);
    }
}

// Draws a glyph run glyph by glyph, with its cell's top-left corner at (x, y) (after alignment).
// advances: per glyph, or null for the glyphs' own. Caller holds the table lock.
void DrawRun(const DeviceContextObject& dc, SizedFace& face, const Surface& surface,
             const Rect& clip, int64_t x, int64_t y, const WORD* glyphs, size_t count,
             const INT* dx, int64_t width) {
    // The box the run can ink at all; a run outside the clip costs only this test.
    const Rect box = ClampedRect(x + face.inkLeft, y + face.inkTop, x + width + face.inkRight,
                                 y + face.inkBottom);
    const Rect visible = pvw::gdi::Intersect(box, clip);
    if (visible.empty()) return;
    FillCell(dc, face, surface, clip, x, y, width);
    if (!face.rendered) return;
    const uint32_t color = pvw::gdi::PixelFromColor(dc.textColor);
    const int64_t baseline = y + face.ascent;
    int64_t pen = x;
    for (size_t i = 0; i < count; ++i) {
        const int64_t advance = dx != nullptr ? dx[i] : face.Advance(glyphs[i]);
        // Glyphs wholly left or right of the visible box need no image.
        if (pen + face.inkRight > visible.left && pen + face.inkLeft < visible.right) {
            const pvw::text::DrawnGlyph drawn = face.Draw(glyphs[i]);
            const pvw::text::GlyphImage& image = drawn.image();
            if (image.coverage != nullptr) {
                const int64_t left = pen + image.left;
                const int64_t top = baseline - image.top;
                if (left < visible.right && left + image.width > visible.left &&
                    top < visible.bottom && top + image.rows > visible.top) {
                    pvw::text::BlendGlyphCoverage(surface, visible, left, top, image.coverage,
                                                  image.width, image.rows, image.pitch,
                                                  face.rasterization.mode, color);
                }
            }
        }
        pen += advance;
    }
}

// Draws a laid-out long run, with its cell's top-left corner at (x, y) (after alignment): the
// same pixels as DrawRun draws for its glyphs one by one. Only the steps over the visible columns
// are visited, and a step of many copies of one glyph is blended as often as it is drawn, stopping
// once another blend would change nothing. Caller holds the table lock.
void DrawLaidOutRun(const DeviceContextObject& dc, SizedFace& face, const Surface& surface,
                    const Rect& clip, int64_t x, int64_t y, const pvw::text::RunLayout& layout) {
    const Rect box = ClampedRect(x + face.inkLeft, y + face.inkTop,
                                 x + layout.width + face.inkRight, y + face.inkBottom);
    const Rect visible = pvw::gdi::Intersect(box, clip);
    if (visible.empty()) return;
    FillCell(dc, face, surface, clip, x, y, layout.width);
    if (!face.rendered) return;
    const uint32_t color = pvw::gdi::PixelFromColor(dc.textColor);
    const int64_t baseline = y + face.ascent;
    auto step = layout.steps.begin();
    if (layout.ordered) {
        // The first step whose glyph may reach into the visible box from the left.
        step = std::partition_point(layout.steps.begin(), layout.steps.end(),
                                    [&](const pvw::text::RunStep& at) {
                                        return x + at.pen + face.inkRight <= visible.left;
                                    });
    }
    for (; step != layout.steps.end(); ++step) {
        const int64_t pen = x + step->pen;
        if (pen + face.inkLeft >= visible.right) {
            if (layout.ordered) break;  // every later step lies further right
            continue;
        }
        if (pen + face.inkRight <= visible.left) continue;
        const pvw::text::DrawnGlyph drawn = face.Draw(step->glyph);
        const pvw::text::GlyphImage& image = drawn.image();
        if (image.coverage == nullptr) continue;
        const int64_t left = pen + image.left;
        const int64_t top = baseline - image.top;
        if (left < visible.right && left + image.width > visible.left && top < visible.bottom &&
            top + image.rows > visible.top) {
            pvw::text::BlendGlyphCoverageRepeated(surface, visible, left, top, image.coverage,
                                                  image.width, image.rows, image.pitch,
                                                  face.rasterization.mode, color, step->times);
        }
    }
}

// The underline and strikeout of a font that asks for them, across the run's advance.
void DrawLines(const DeviceContextObject& dc, const RealizedFont& font, const Surface& surface,
               const Rect& clip, int64_t x, int64_t y, int64_t width) {
    const SizedFace& face = *font.face;
    const uint32_t color = pvw::gdi::PixelFromColor(dc.textColor);
    if (font.metrics.tmUnderlined) {
        pvw::gdi::FillRect(surface, clip,
                           ClampedRect(x, y + face.underlineTop, x + width,
                                       y + face.underlineTop + face.underlineHeight),
                           color);
    }
    if (font.metrics.tmStruckOut) {
        pvw::gdi::FillRect(surface, clip,
                           ClampedRect(x, y + face.strikeoutTop, x + width,
                                       y + face.strikeoutTop + face.strikeoutHeight),
                           color);
    }
}

// The reference point per the DC's text alignment; TA_UPDATECP is not kept by this layer.
void Align(const DeviceContextObject& dc, const SizedFace& face, int64_t width, int64_t& x,
           int64_t& y) {
    const UINT align = dc.textAlign;
    if ((align & TA_CENTER) == TA_CENTER) {
        x -= width / 2;
    } else if ((align & TA_RIGHT) != 0) {
        x -= width;
    }
    if ((align & TA_BASELINE) == TA_BASELINE) {
        y -= face.ascent;
    } else if ((align & TA_BOTTOM) != 0) {
        y -= face.height;
    }
}

}  // namespace

static BOOL ExtTextOutWUntraced(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                                UINT count, const INT* dx) {
    try {
        if (count > 0 && text == nullptr) return FALSE;
        if (count > INT_MAX) return FALSE;
        auto lock = pvw::gdi::LockTable();
        const DeviceContextObject* record = pvw::gdi::FindDeviceContext(dc);
        if (record == nullptr) return FALSE;
        RealizedFont* font = FontOf(*record);
        if (font == nullptr) return FALSE;
        SizedFace& face = *font->face;
        const Surface surface = pvw::gdi::TargetSurface(*record);
        Rect clip = pvw::gdi::DrawingClip(*record, surface);
        if (rect != nullptr && (options & ETO_OPAQUE) != 0) {
            pvw::gdi::FillRect(surface, clip, FromRECT(*rect),
                               pvw::gdi::PixelFromColor(record->backgroundColor));
        }
        if (rect != nullptr && (options & ETO_CLIPPED) != 0) {
            clip = pvw::gdi::Intersect(clip, FromRECT(*rect));
        }
        if (count == 0 || clip.empty()) return TRUE;

        const WORD* glyphs = nullptr;
        size_t glyphCount = 0;
        if ((options & ETO_GLYPH_INDEX) != 0) {
            glyphs = reinterpret_cast<const WORD*>(text);
            glyphCount = count;
        } else {
            const ShapedRun& run = face.Shape(text, count);
            glyphs = run.glyphs.data();
            glyphCount = run.glyphs.size();
        }
        int64_t left = x;
        int64_t top = y;
        if (dx == nullptr) {
            // The common case: a run drawn before is one lookup and one blend.
            if (const pvw::text::RunImage* run = face.Run(glyphs, glyphCount)) {
                Align(*record, face, run->width, left, top);
                DrawRunImage(*record, face, surface, clip, left, top, *run);
                if (font->metrics.tmUnderlined || font->metrics.tmStruckOut) {
                    DrawLines(*record, *font, surface, clip, left, top, run->width);
                }
                return TRUE;
            }
            if (const pvw::text::RunLayout* layout = face.Layout(glyphs, glyphCount)) {
                Align(*record, face, layout->width, left, top);
                DrawLaidOutRun(*record, face, surface, clip, left, top, *layout);
                if (font->metrics.tmUnderlined || font->metrics.tmStruckOut) {
                    DrawLines(*record, *font, surface, clip, left, top, layout->width);
                }
                return TRUE;
            }
        }

        // Per-glyph advances: dx for glyph indices; for a string, each cluster advances by the sum
        // of its characters' dx.
        const INT* advances = nullptr;
        std::vector<INT> clusterAdvances;
        if (dx != nullptr && (options & ETO_GLYPH_INDEX) != 0) {
            advances = dx;
        } else if (dx != nullptr) {
            const ShapedRun& run = face.Shape(text, count);
            try {
                clusterAdvances.assign(glyphCount, 0);
            } catch (const std::bad_alloc&) {
                return FALSE;
            }
            for (size_t i = 0; i < glyphCount; ++i) {
                const size_t end = i + 1 < glyphCount ? run.clusters[i + 1] : count;
                for (size_t unit = run.clusters[i]; unit < end && unit < count; ++unit) {
                    clusterAdvances[i] += dx[unit];
                }
            }
            advances = clusterAdvances.data();
        }
        const int64_t width = face.Width(glyphs, glyphCount, advances);
        Align(*record, face, width, left, top);
        DrawRun(*record, face, surface, clip, left, top, glyphs, glyphCount, advances, width);
        if (font->metrics.tmUnderlined || font->metrics.tmStruckOut) {
            DrawLines(*record, *font, surface, clip, left, top, width);
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    if (count < 0) return FALSE;
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                        UINT count, const INT* dx) {
    if (!pvw::trace::Engaged())
        return ExtTextOutWUntraced(dc, x, y, options, rect, text, count, dx);
    pvw::trace::Call call("ExtTextOutW");
    const BOOL result =
        call.injected() ? FALSE : ExtTextOutWUntraced(dc, x, y, options, rect, text, count, dx);
    call.Add("(%s, x=%d, y=%d, options=0x%X, ", call.Handle(dc).c_str(), x, y, options);
    if (rect == nullptr) {
        call.Add("rect=none");
    } else {
        call.Add("rect=(%d, %d, %d, %d)", rect->left, rect->top, rect->right, rect->bottom);
    }
    call.Add(", count=%u, dx=%s) -> %d", count, dx == nullptr ? "none" : "given", result);
    return result;
}
