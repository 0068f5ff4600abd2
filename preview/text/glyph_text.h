// Measuring and drawing text as a run of glyphs of the font selected into the device context, so
// that what is measured is exactly what is drawn.
#ifndef PVW_PREVIEW_TEXT_GLYPH_TEXT_H
#define PVW_PREVIEW_TEXT_GLYPH_TEXT_H

#include <windows.h>

// A glyph buffer lives and dies inside the one call that made it, on that call's thread, and is
// never copied: its counts need no atomic instructions, which cost a paint of a few thousand copies
// of the number two locked operations each. This is the plug-in's only use of Boost's smart
// pointers, so every file that sees them sees this setting.
#ifndef BOOST_SP_DISABLE_THREADS
#define BOOST_SP_DISABLE_THREADS
#endif
#include <boost/shared_array.hpp>

#include "preview/text/wide.h"

// The glyph indices of one measuring or drawing call.
using GlyphBuffer = boost::shared_array<WORD>;

// Draws text with its top-left cell corner at (x, y) (the default text alignment). False when the
// text is empty, shapes to no glyph, or ExtTextOutW fails. Selects nothing into dc.
bool DrawGlyphText(HDC dc, int x, int y, const WideString& text);

// The extent of text's glyph run in dc's selected font; 0 x 0 when nothing was measured.
SIZE MeasureGlyphText(HDC dc, const WideString& text);

#endif  // PVW_PREVIEW_TEXT_GLYPH_TEXT_H
