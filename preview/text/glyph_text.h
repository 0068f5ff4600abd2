// Measuring and drawing text as a run of glyphs of the font selected into the device context, so
// that what is measured is exactly what is drawn.
#ifndef PVW_PREVIEW_TEXT_GLYPH_TEXT_H
#define PVW_PREVIEW_TEXT_GLYPH_TEXT_H

#include <windows.h>

// Boost's own counting, with atomic instructions: a glyph buffer lives inside one call on one
// thread and would not need them, but they cost a paint nothing that can be measured (the same
// number of instructions, a locked decrement being one; the same time within the noise), and
// switching them off is a setting that changes Boost's classes, which every unit of the plug-in
// would then have to see alike.
#include <boost/shared_array.hpp>

#include "preview/text/wide.h"

// The glyph indices of one measuring or drawing call.
using GlyphBuffer = boost::shared_array<WORD>;

// How a shared array counts its owners is chosen when a unit first includes Boost's smart pointers,
// from the configuration macros defined then, and the choice changes the class. Two units of one
// library that chose differently would hold two definitions of it. Each unit that includes this
// header names the choice it saw, and glyph_text.cpp alone defines the name of its own: a unit that
// saw another fails to link.
#if defined(BOOST_SMART_PTR_DETAIL_SP_COUNTED_BASE_NT_HPP_INCLUDED)
#define PVW_GLYPH_BUFFER_COUNTS pvw_glyph_buffer_counts_without_atomics
#elif defined(BOOST_SMART_PTR_DETAIL_SP_COUNTED_BASE_GCC_ATOMIC_HPP_INCLUDED)
#define PVW_GLYPH_BUFFER_COUNTS pvw_glyph_buffer_counts_gcc_atomic
#elif defined(BOOST_SMART_PTR_DETAIL_SP_COUNTED_BASE_STD_ATOMIC_HPP_INCLUDED)
#define PVW_GLYPH_BUFFER_COUNTS pvw_glyph_buffer_counts_std_atomic
#else
#define PVW_GLYPH_BUFFER_COUNTS pvw_glyph_buffer_counts_of_another_kind
#endif
extern "C" const char PVW_GLYPH_BUFFER_COUNTS;
namespace glyph_text_detail {
[[maybe_unused]] __attribute__((used)) static const char* const countsSeen =
    &PVW_GLYPH_BUFFER_COUNTS;
}  // namespace glyph_text_detail

// Draws text with its top-left cell corner at (x, y) (the default text alignment). False when the
// text is empty, shapes to no glyph, or ExtTextOutW fails. Selects nothing into dc.
bool DrawGlyphText(HDC dc, int x, int y, const WideString& text);

// The extent of text's glyph run in dc's selected font; 0 x 0 when nothing was measured.
SIZE MeasureGlyphText(HDC dc, const WideString& text);

#endif  // PVW_PREVIEW_TEXT_GLYPH_TEXT_H
