// A host project's program on the installed platform layer: paints a filled rectangle into a DIB
// section and reads a pixel of it back. It compiles only when the package hands over the include
// folder of <windows.h>, links only when it names the library, and runs only when the library it
// names is found.
#include <windows.h>

#include <cstdio>

int main() {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    HGDIOBJ previousBrush = SelectObject(dc, brush);
    Rectangle(dc, 0, 0, 8, 8);
    const COLORREF inside = GetPixel(dc, 4, 4);
    SelectObject(dc, previousBrush);
    DeleteObject(brush);
    SelectObject(dc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (inside != RGB(0x12, 0x34, 0x56)) {
        std::fprintf(stderr, "paint_check: the rectangle's inside is 0x%06x, not 0x563412\n",
                     static_cast<unsigned>(inside));
        return 1;
    }
    std::puts("paint_check: painted with the installed platform layer");
    return 0;
}
