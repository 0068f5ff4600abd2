// The header of the bitmaps the dialog paints into and reads the screen with.
#ifndef PVW_TOOLS_DIALOG_DIB_H
#define PVW_TOOLS_DIALOG_DIB_H

#include <windows.h>

// A 32-bit top-down DIB of width x height: the first row in memory is the top one, each pixel the
// bytes blue, green, red and one unused.
inline BITMAPINFO TopDownDib32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

#endif  // PVW_TOOLS_DIALOG_DIB_H
