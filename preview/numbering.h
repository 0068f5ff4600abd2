// The numbering pattern: the number text tiled over the page in two interleaved grids.
#ifndef PVW_PREVIEW_NUMBERING_H
#define PVW_PREVIEW_NUMBERING_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "include/pvwpreview.h"
#include "preview/saturating.h"
#include "preview/text/wide.h"
#include "preview/word_table.h"

// Size words to the size value MakeFont takes (tenths of a point on the sheet).
extern const WordTable SizeTable;
constexpr std::int32_t kDefaultNumberSize = 70;

// The space between neighbouring copies, as a non-positive number: minus five points of the sheet,
// scaled to the page rectangle's height and truncated toward zero. 0 when the divisor is zero (a
// paper height within +-99, or dpi 0); saturates where the quotient leaves the 32-bit range.
std::int32_t ComputeGap(const RECT& page, LONG paperHeight, int dpi) noexcept;

// Calls visit(x, y) for every copy of one grid, in drawing order: columns from the origin
// rightward, then from one column step left of it leftward, each column from y0 downward by the row
// step. All bounds add the text width W and a margin of 20 (W, not the height, also for the
// vertical bound).
//
// The sums are formed in 64 bits, so that no bound or coordinate wraps; wherever the 32-bit sums
// would not overflow, the copies are the same. Positions that fall outside the 32-bit coordinate
// range are not visited. A step that is not positive (cx <= 0 or ry <= 0) would never reach the
// bound: then nothing is visited.
template <typename Visit>
void ForEachGridCell(const SIZE& extent, const RECT& page, const POINT& origin, const SIZE& rowStep,
                     const SIZE& columnStep, Visit&& visit) {
    const std::int64_t width = extent.cx;
    const std::int64_t cx = columnStep.cx;
    const std::int64_t cy = columnStep.cy;
    const std::int64_t ry = rowStep.cy;
    if (cx <= 0 || ry <= 0) return;

    const std::int64_t rightBound = static_cast<std::int64_t>(page.right) + width + 20;
    const std::int64_t leftBound = static_cast<std::int64_t>(page.left) - width - 20;
    const std::int64_t bottomBound = static_cast<std::int64_t>(page.bottom) + width + 20;

    // A column's start drifts by cy per column; beyond the 32-bit range its exact value no longer
    // matters (no copy of it can be drawn), so it is held within a margin that keeps 64 bits safe.
    constexpr std::int64_t kDrift = std::int64_t{1} << 40;
    const auto drift = [](std::int64_t y0, std::int64_t by) {
        const std::int64_t moved = y0 + by;
        return moved < saturating::kMin - kDrift   ? saturating::kMin - kDrift
               : moved > saturating::kMax + kDrift ? saturating::kMax + kDrift
                                                   : moved;
    };
    const auto column = [&](std::int64_t x, std::int64_t y0) {
        std::int64_t y = y0;
        // Rows above the 32-bit range cannot be drawn: start at the first one inside it.
        if (y < saturating::kMin) y += (saturating::kMin - y + ry - 1) / ry * ry;
        for (; y < bottomBound && y <= saturating::kMax; y += ry) {
            visit(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        }
    };

    std::int64_t x = origin.x;
    std::int64_t y0 = origin.y;
    for (; x < rightBound && x <= saturating::kMax; x += cx) {
        column(x, y0);
        y0 = drift(y0, cy);
    }
    x = static_cast<std::int64_t>(origin.x) - cx;
    y0 = drift(origin.y, -cy);
    for (; x > leftBound && x >= saturating::kMin; x -= cx) {
        column(x, y0);
        y0 = drift(y0, -cy);
    }
}

// How much number text one grid hands to GDI at most, in code units: each copy costs the shaping
// and the glyph output at least the text's length, so the copies times the length bound a paint's
// time (about a quarter of a second at this figure). A text a person writes never comes near it: a
// million-digit number on the default sheet at 300 x 200 hands over about two thirds. It cuts short
// a text of hundreds of thousands of characters that measures next to nothing (characters the font
// lacks, drawn in a fallback glyph without advance at a small size), whose grid would otherwise
// repeat it at nearly every pixel of the page and freeze the dialog for seconds. The copies past
// it, in drawing order, are left out.
class GridBudget {
  public:
    static constexpr std::int64_t kCodeUnits = std::int64_t{1} << 28;

    explicit GridBudget(std::size_t textLength, std::int64_t codeUnits = kCodeUnits) noexcept
        : cost_(textLength > 0 ? static_cast<std::int64_t>(textLength) : 1), left_(codeUnits) {}

    // Whether one more copy fits, and if so takes its share.
    bool Take() noexcept {
        if (left_ < cost_) return false;
        left_ -= cost_;
        return true;
    }

  private:
    std::int64_t cost_;
    std::int64_t left_;
};

// How much of the number text is measured and drawn at most, in code units. A number a person
// writes is a few dozen characters, and a million-digit one is still drawn whole. Past this length
// a paint would grow with the text without end: shaping alone costs some 40 ns and the shaper's
// buffers some 40 bytes a character (sixteen million digits: 4 s a paint and 0.9 GB), and a run of
// more than about four million glyphs is no longer laid out once, so that every copy walks all of
// its glyphs again (4.3 million digits: 3.5 s a paint, against 0.6 s for 4 million). The figure is
// the public header's, so that a host can tell its user when a text is cut.
constexpr std::size_t kLongestDrawnText = PVW_NUMBER_DRAWN_LENGTH;

// How many code units of text are drawn: all of them up to limit, else the first limit, or one
// fewer where the cut would part a surrogate pair (a lone surrogate draws as a glyph of its own).
std::size_t DrawnTextLength(const WideString& text, std::size_t limit = kLongestDrawnText) noexcept;

// Whether a copy placed at (x, y) can put a pixel into the device context's drawable area. The
// grid's vertical bound grows with the text width, so a long number text would otherwise shape and
// output thousands of copies far below the page, each as long as the text: a paint that grows with
// the square of the text's length. Copies that cannot show are not handed to GDI at all.
class DrawableArea {
  public:
    // The distance from the clip box within which a copy's cell may still ink into it.
    static std::int64_t MarginFor(const SIZE& extent) noexcept;

    // The clip box of dc, widened by margin on every side, against cells of the extent's size.
    DrawableArea(HDC dc, const SIZE& extent, std::int64_t margin);

    bool MayShow(std::int32_t x, std::int32_t y) const noexcept;

  private:
    bool known_ = false;
    bool empty_ = false;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::int64_t left_ = 0;
    std::int64_t top_ = 0;
    std::int64_t right_ = 0;
    std::int64_t bottom_ = 0;
};

#endif  // PVW_PREVIEW_NUMBERING_H
