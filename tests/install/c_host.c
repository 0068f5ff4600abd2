/* A host written in C89 against the public header alone, as a driver's dialog may be: it builds a
 * settings list from the header's names, paints a red and then a blue number into a bitmap of its
 * own, and checks what the results and the pixels say. Built in two ways on Windows: loading the
 * DLL by path with GetProcAddress (the default), and linked to its import library with
 * PVW_LINK_IMPORT_LIBRARY. On Linux it is built as C11 on the platform layer and loads the
 * plug-in by path.
 *
 * c_host PLUGIN-PATH   (ignored when linked) */
#if !defined(_WIN32)
/* The platform layer's windows.h gives its register records alignas, which C spells with
 * <stdalign.h>. */
#include <stdalign.h>
#endif
#include <pvwpreview.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#define WIDTH 200
#define HEIGHT 130

typedef struct Plugin {
    HMODULE module;
    PFN_PVW_CreateObject create;
    PFN_PVW_PaintImage paint;
    PFN_PVW_ReleaseObject release;
} Plugin;

static int Fail(const char* what) {
    fprintf(stderr, "c_host: %s\n", what);
    return 0;
}

#if defined(PVW_LINK_IMPORT_LIBRARY)
static int OpenPlugin(Plugin* plugin, const char* path) {
    (void)path;
    plugin->module = NULL;
    /* Assigning the declared functions checks that the PFN_ types are theirs. */
    plugin->create = PVW_CreateObject;
    plugin->paint = PVW_PaintImage;
    plugin->release = PVW_ReleaseObject;
    return 1;
}
#else
/* GetProcAddress's FARPROC stands for any function; through void (*)(void) it may become the
 * export's own type without a warning about incompatible function types. */
typedef void (*AnyFunction)(void);

static int OpenPlugin(Plugin* plugin, const char* path) {
    WCHAR widePath[1024];
    size_t i;
    PFN_PVW_DllMain entry;
    memset(plugin, 0, sizeof *plugin);
    if (path == NULL) return Fail("usage: c_host PLUGIN-PATH");
    for (i = 0; path[i] != 0; ++i) {
        if (i + 1 >= sizeof widePath / sizeof widePath[0]) return Fail("plug-in path too long");
        widePath[i] = (WCHAR)(unsigned char)path[i];
    }
    widePath[i] = 0;
    plugin->module = LoadLibraryW(widePath);
    if (plugin->module == NULL) return Fail("the plug-in cannot be loaded");
    plugin->create =
        (PFN_PVW_CreateObject)(AnyFunction)GetProcAddress(plugin->module, "PVW_CreateObject");
    plugin->paint =
        (PFN_PVW_PaintImage)(AnyFunction)GetProcAddress(plugin->module, "PVW_PaintImage");
    plugin->release =
        (PFN_PVW_ReleaseObject)(AnyFunction)GetProcAddress(plugin->module, "PVW_ReleaseObject");
    entry = (PFN_PVW_DllMain)(AnyFunction)GetProcAddress(plugin->module, "DllMain");
    if (plugin->create == NULL || plugin->paint == NULL || plugin->release == NULL ||
        entry == NULL) {
        return Fail("the plug-in lacks one of its four exports");
    }
    return 1;
}
#endif

static void SetNode(ParameterEntry* node, const WCHAR* key, const WCHAR* value,
                    const ParameterEntry* next) {
    node->key = key;
    node->value = value;
    node->next = next;
}

/* Pixels whose colour leans clearly towards red (channel 0) or blue (channel 2). */
static long CountLeaning(HDC dc, int channel) {
    long count = 0;
    int x, y;
    for (y = 0; y < HEIGHT; ++y) {
        for (x = 0; x < WIDTH; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            const int red = GetRValue(pixel), green = GetGValue(pixel), blue = GetBValue(pixel);
            const int leaning = channel == 0 ? red : blue;
            const int other = channel == 0 ? blue : red;
            if (leaning > green + 64 && leaning > other + 64) ++count;
        }
    }
    return count;
}

int main(int argc, char** argv) {
    Plugin plugin;
    BITMAPINFO info;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    void* bits = NULL;
    PreviewImage* object;
    ParameterEntry nodes[7];
    ParameterEntry unusable[2];
    int ok = 1;
    long red, blue;

    if (!OpenPlugin(&plugin, argc > 1 ? argv[1] : NULL)) return 1;

    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = WIDTH;
    info.bmiHeader.biHeight = -HEIGHT;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(NULL);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (dc == NULL || bitmap == NULL) {
        Fail("no host bitmap");
        return 1;
    }
    previous = SelectObject(dc, bitmap);

    object = plugin.create();
    if (object == NULL) {
        Fail("PVW_CreateObject gave no object");
        return 1;
    }

    /* A business card, a large dark red number. */
    SetNode(&nodes[0], PVW_KEY_SECRETNUMBERING_NUMBER, PVW_WIDE("0012345"), &nodes[1]);
    SetNode(&nodes[1], PVW_KEY_SECRETNUMBERING_COLOR, PVW_COLOR_RED, &nodes[2]);
    SetNode(&nodes[2], PVW_KEY_SECRETNUMBERING_DENSITY, PVW_DENSITY_DARK, &nodes[3]);
    SetNode(&nodes[3], PVW_KEY_SECRETNUMBERING_SIZE, PVW_SIZE_LARGE, &nodes[4]);
    SetNode(&nodes[4], PVW_KEY_DOCUMENTSIZE_X, PVW_WIDE("8500"), &nodes[5]);
    SetNode(&nodes[5], PVW_KEY_DOCUMENTSIZE_Y, PVW_WIDE("5500"), &nodes[6]);
    SetNode(&nodes[6], PVW_KEY_ORIENTATION, PVW_ORIENTATION_PORTRAIT, NULL);
    if (plugin.paint(object, nodes, dc) != 1) ok = Fail("the red paint did not return 1");
    red = CountLeaning(dc, 0);
    if (red == 0) ok = Fail("no red number drawn");
    if (CountLeaning(dc, 2) != 0) ok = Fail("blue pixels in the red preview");
    if (GetCurrentObject(dc, OBJ_BITMAP) != (HGDIOBJ)bitmap) {
        ok = Fail("the host's bitmap is no longer selected");
    }

    /* No node with both a key and a value: 0, and the picture stays. */
    SetNode(&unusable[0], PVW_KEY_SECRETNUMBERING_COLOR, NULL, &unusable[1]);
    SetNode(&unusable[1], NULL, PVW_COLOR_BLUE, NULL);
    if (plugin.paint(object, unusable, dc) != 0) ok = Fail("an unusable list did not return 0");
    if (CountLeaning(dc, 0) != red) ok = Fail("an unusable list changed the picture");

    /* The same object, blue: the first node with a key decides, the later red one is dropped. */
    SetNode(&unusable[0], PVW_KEY_SECRETNUMBERING_COLOR, PVW_COLOR_BLUE, &nodes[0]);
    if (plugin.paint(object, unusable, dc) != 1) ok = Fail("the blue paint did not return 1");
    blue = CountLeaning(dc, 2);
    if (blue == 0) ok = Fail("no blue number drawn");
    if (CountLeaning(dc, 0) != 0) ok = Fail("red pixels in the blue preview");

    plugin.release(object);
    plugin.release(NULL);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (plugin.module != NULL) FreeLibrary(plugin.module);
    if (!ok) return 1;
    printf("c_host: painted %ld red and %ld blue pixels through the public header\n", red, blue);
    return 0;
}
