// A host project's program on the installed platform layer: paints a filled rectangle into a DIB
// section and reads a pixel of it back, then paints a preview through the installed plug-in with
// the installed public header. It compiles only when the package hands over the include folders
// of <windows.h> and <pvwpreview.h>, links only when it names the library, and runs only when the
// library it names is found.
//
// paint_check PLUGIN-PATH
#include <pvwpreview.h>
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: paint_check PLUGIN-PATH\n", stderr);
        return 2;
    }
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
    int status = 0;
    if (inside != RGB(0x12, 0x34, 0x56)) {
        std::fprintf(stderr, "paint_check: the rectangle's inside is 0x%06x, not 0x563412\n",
                     static_cast<unsigned>(inside));
        status = 1;
    }

    // The path is ASCII in the test; each byte is its own UTF-16 code unit.
    const std::string path = argv[1];
    const std::u16string widePath(path.begin(), path.end());
    HMODULE plugin = LoadLibraryW(widePath.c_str());
    if (plugin == nullptr) {
        std::fprintf(stderr, "paint_check: cannot load %s\n", argv[1]);
        return 1;
    }
    const auto create = reinterpret_cast<PFN_PVW_CreateObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugin, "PVW_CreateObject")));
    const auto paint = reinterpret_cast<PFN_PVW_PaintImage>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugin, "PVW_PaintImage")));
    const auto release = reinterpret_cast<PFN_PVW_ReleaseObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugin, "PVW_ReleaseObject")));
    PreviewImage* object = create != nullptr ? create() : nullptr;
    const ParameterEntry number = {PVW_KEY_SECRETNUMBERING_NUMBER, PVW_WIDE("0012345"), nullptr};
    if (object == nullptr || paint == nullptr || release == nullptr ||
        paint(object, &number, dc) != 1 || GetPixel(dc, 4, 4) == inside) {
        std::fputs("paint_check: the installed plug-in painted no preview\n", stderr);
        status = 1;
    }
    if (release != nullptr) release(object);
    FreeLibrary(plugin);
    SelectObject(dc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (status == 0)
        std::puts("paint_check: painted with the installed platform layer and plug-in");
    return status;
}
