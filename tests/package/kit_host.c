// A host built from the kit alone, as a driver's dialog in C would be: linked against the kit's
// import library, so that the Windows loader finds pvwpreview.dll and binds the exports when the
// program starts. It checks that the DLL it got is the kit's stripped one, in the folder given as
// its argument, and paints one preview with it.
//
//   kit_host.exe FOLDER        exit status 0 when the paint worked, 1 with a message when not
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

typedef struct ParameterEntry {
    const WCHAR* key;
    const WCHAR* value;
    const struct ParameterEntry* next;
} ParameterEntry;

__declspec(dllimport) void* PVW_CreateObject(void);
__declspec(dllimport) int PVW_PaintImage(void* object, const ParameterEntry* settings, HDC target);
__declspec(dllimport) void PVW_ReleaseObject(void* object);

static int fail(const char* message) {
    fprintf(stderr, "kit_host: %s\n", message);
    return 1;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return fail("usage: kit_host.exe FOLDER");

    WCHAR expected[MAX_PATH];
    WCHAR loaded[MAX_PATH];
    const DWORD length = GetFullPathNameW(argv[1], MAX_PATH, expected, NULL);
    if (length == 0 || length + 16 > MAX_PATH) return fail("the folder's path is too long");
    wcscat(expected, L"\\pvwpreview.dll");
    HMODULE module = GetModuleHandleW(L"pvwpreview.dll");
    if (module == NULL || GetModuleFileNameW(module, loaded, MAX_PATH) == 0)
        return fail("pvwpreview.dll is not loaded");
    if (_wcsicmp(loaded, expected) != 0) {
        fwprintf(stderr, L"kit_host: loaded %ls, not %ls\n", loaded, expected);
        return 1;
    }

    const int width = 120;
    const int height = 80;
    BITMAPINFO format = {0};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP bitmap = CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, NULL, 0);
    if (dc == NULL || bitmap == NULL) return fail("no target bitmap");
    HGDIOBJ previous = SelectObject(dc, bitmap);

    const ParameterEntry number = {L"secretnumbering_number", L"0012345", NULL};
    void* object = PVW_CreateObject();
    const int painted = object != NULL && PVW_PaintImage(object, &number, dc) == 1;
    PVW_ReleaseObject(object);
    // A fresh DIB section is all zero; the preview's image area is near white.
    const DWORD corner = ((const DWORD*)bits)[0] & 0xFFFFFF;

    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (!painted) return fail("PVW_PaintImage did not paint");
    if (corner == 0) return fail("the paint left the target black");
    fwprintf(stdout, L"kit_host: painted with %ls\n", loaded);
    return 0;
}
