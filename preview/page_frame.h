// The frame of the preview: background, drop shadow and page.
#ifndef PVW_PREVIEW_PAGE_FRAME_H
#define PVW_PREVIEW_PAGE_FRAME_H

#include <windows.h>

constexpr COLORREF kBackgroundColor = 0xFEFEFE;
constexpr COLORREF kShadowColor = 0x7F7F7F;
constexpr COLORREF kPageFillColor = 0xFAFAFA;
constexpr COLORREF kPageOutlineColor = 0x010101;
constexpr int kShadowOffset = 2;

// A rectangle filled with fill and outlined by a solid 1-pixel pen of outline, as GDI's Rectangle
// draws it (right and bottom edges excluded). Skipped when the pen or the brush cannot be made.
void DrawFilledRect(HDC dc, const RECT& rect, COLORREF fill, COLORREF outline);

#endif  // PVW_PREVIEW_PAGE_FRAME_H
