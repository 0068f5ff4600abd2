/* pvwpreview.h: what a printer driver's settings dialog needs to host the secret-numbering preview
 * plug-in, pvwpreview.dll (libpvwpreview.so on the Linux platform layer). Plain C that compiles
 * as C89 and as C++ and needs nothing but <windows.h>.
 *
 * The contract:
 * - PVW_CreateObject makes a preview object, or returns null when none could be made. The object
 *   is opaque: a host only hands it back to the other two functions.
 * - PVW_PaintImage(object, settings, target) paints the preview of the settings into target, a
 *   device context with a bitmap selected into it: the bitmap's size is the preview's size, and the
 *   picture is copied into it. It returns 1 when the list held a node with both a key and a value
 *   and the paint ran to its end, and 0 otherwise: a null argument, a list without such a node, or
 *   a failure before the paint was done. A list without such a node leaves the object's earlier
 *   settings in place and draws nothing. The device context's selections are left as they were.
 * - The list and its strings belong to the host. The plug-in reads them only during the
 *   PVW_PaintImage call and keeps copies, never pointers: the host may change or free them as soon
 *   as the call has returned. Keys and values are NUL-terminated UTF-16; a node whose key or value
 *   is null is skipped; the first node that carries a key decides its value; keys match exactly,
 *   code unit by code unit, case-sensitively. Once PVW_SETTINGS_STORED_WHOLE distinct keys are
 *   stored, a further key is kept only if the preview reads it (PVW_PREVIEW_KEYS).
 * - PVW_ReleaseObject destroys the object; null is ignored. The pointer is dead afterwards.
 * - One object is used by one thread at a time; objects are independent of each other. No call
 *   throws or lets a fault reach the host.
 * - DllMain is the module's entry point. The loader calls it; a host does not.
 *
 * Windows: load the DLL by its full path with LoadLibraryExW(path, NULL,
 * LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32), so that no other folder can
 * supply it or a DLL it needs, and find the functions with GetProcAddress by name, through the
 * PFN_ types below (docs/integration.md shows it step by step); or link its import library and
 * define PVW_LINK_IMPORT_LIBRARY before including this header, so that the functions are declared
 * __declspec(dllimport).
 * Linux: a host links libpvwplatform and loads the plug-in, a loadable module with nothing to
 * link, with the layer's LoadLibraryW and GetProcAddress. The layer's <windows.h> is written for
 * C++, where WCHAR is char16_t; C compiles it as C11 with <stdalign.h> included first, not as
 * C89. The strings below are WCHAR literals on both: L"..." on Windows, u"..." on the layer. */
#ifndef PVWPREVIEW_H
#define PVWPREVIEW_H

#include <stddef.h>
#include <windows.h>

#if defined(_WIN32) && !defined(_WIN64)
#error "pvwpreview.dll is a 64-bit DLL: build the host for 64-bit Windows"
#endif

/* A WCHAR string literal: PVW_WIDE("text"). */
#if defined(PVW_PLATFORM_LAYER)
#define PVW_WIDE(text) u##text
#else
#define PVW_WIDE(text) L##text
#endif

#if defined(PVW_LINK_IMPORT_LIBRARY) && defined(_WIN32)
#define PVW_PREVIEW_API __declspec(dllimport)
#else
#define PVW_PREVIEW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The preview object behind the handle a host holds. */
#ifdef __cplusplus
class PreviewImage;
#else
typedef struct PreviewImage PreviewImage;
#endif

/* One node of the host's settings list. */
typedef struct ParameterEntry {
    const WCHAR* key;                  /* the setting's name; null skips the node */
    const WCHAR* value;                /* its value; null skips the node */
    const struct ParameterEntry* next; /* the following node; null ends the list */
} ParameterEntry;

/* The node crosses the module boundary as three 8-byte pointers, 24 bytes. A field moved or added
 * here would have the plug-in read the host's nodes wrongly, so the layout is checked where the
 * header is compiled. */
typedef char PVW_ParameterEntry_is_24_bytes[sizeof(ParameterEntry) == 24 ? 1 : -1];
typedef char PVW_ParameterEntry_key_at_offset_0[offsetof(ParameterEntry, key) == 0 ? 1 : -1];
typedef char PVW_ParameterEntry_value_at_offset_8[offsetof(ParameterEntry, value) == 8 ? 1 : -1];
typedef char PVW_ParameterEntry_next_at_offset_16[offsetof(ParameterEntry, next) == 16 ? 1 : -1];

/* Exported by name and by ordinal: 1 PVW_CreateObject, 2 PVW_PaintImage, 3 PVW_ReleaseObject,
 * 4 DllMain. */
PVW_PREVIEW_API PreviewImage* __cdecl PVW_CreateObject(void);
PVW_PREVIEW_API int __cdecl PVW_PaintImage(PreviewImage* object, const ParameterEntry* settings,
                                           HDC target);
PVW_PREVIEW_API void __cdecl PVW_ReleaseObject(PreviewImage* object);
/* DllMain is not declared for linking: every module has an entry point of that name, the host's
 * own DLL included, and the C runtime's headers declare it with other parameter types. */

typedef PreviewImage*(__cdecl* PFN_PVW_CreateObject)(void);
typedef int(__cdecl* PFN_PVW_PaintImage)(PreviewImage* object, const ParameterEntry* settings,
                                         HDC target);
typedef void(__cdecl* PFN_PVW_ReleaseObject)(PreviewImage* object);
typedef BOOL(WINAPI* PFN_PVW_DllMain)(HINSTANCE module, DWORD reason, LPVOID reserved);

/* Distinct keys stored whatever they are; past them only the keys the preview reads are kept, so
 * that a list of millions of keys is read in a bounded time. */
#define PVW_SETTINGS_STORED_WHOLE 65536

/* Code units of the number text that are measured and drawn at most; the rest of a longer text is
 * left out, and one unit fewer is drawn where the cut would part a surrogate pair. A number a
 * person writes is a few dozen characters; the bound keeps a paint's time and memory from growing
 * with the text without end. */
#define PVW_NUMBER_DRAWN_LENGTH 1048576

/* The keys the preview reads. */
#define PVW_KEY_SECRETNUMBERING_NUMBER PVW_WIDE("secretnumbering_number")   /* the text drawn */
#define PVW_KEY_SECRETNUMBERING_SIZE PVW_WIDE("secretnumbering_size")       /* PVW_SIZE_ */
#define PVW_KEY_SECRETNUMBERING_COLOR PVW_WIDE("secretnumbering_color")     /* PVW_COLOR_ */
#define PVW_KEY_SECRETNUMBERING_DENSITY PVW_WIDE("secretnumbering_density") /* PVW_DENSITY_ */
#define PVW_KEY_ORIENTATION PVW_WIDE("orientation")                         /* PVW_ORIENTATION_ */
/* The paper's width and height in hundredths of a millimetre, a decimal number written with the
 * user's decimal separator. Both are needed: when either is missing, the preview shows an upright
 * A3 sheet and ignores the orientation. */
#define PVW_KEY_DOCUMENTSIZE_X PVW_WIDE("documentsize_x")
#define PVW_KEY_DOCUMENTSIZE_Y PVW_WIDE("documentsize_y")

/* The same keys as an initializer list: const WCHAR* const keys[] = {PVW_PREVIEW_KEYS}; */
#define PVW_PREVIEW_KEYS                                                                         \
    PVW_KEY_SECRETNUMBERING_NUMBER, PVW_KEY_SECRETNUMBERING_SIZE, PVW_KEY_SECRETNUMBERING_COLOR, \
        PVW_KEY_SECRETNUMBERING_DENSITY, PVW_KEY_ORIENTATION, PVW_KEY_DOCUMENTSIZE_X,            \
        PVW_KEY_DOCUMENTSIZE_Y

/* The driver's other settings: stored like any key and otherwise ignored by the preview. */
#define PVW_KEY_DOCUMENTSIZE PVW_WIDE("documentsize")
#define PVW_KEY_PRINTSIZE PVW_WIDE("printsize")
#define PVW_KEY_PRINTSIZE_X PVW_WIDE("printsize_x")
#define PVW_KEY_PRINTSIZE_Y PVW_WIDE("printsize_y")
#define PVW_KEY_STANDARDPAGES_INPUTTRAY PVW_WIDE("standardpages_inputtray")
#define PVW_KEY_STANDARDPAGES_INPUTTRAY_COMPOSITION PVW_WIDE("standardpages_inputtray_composition")
#define PVW_WORD_ON PVW_WIDE("on")
#define PVW_WORD_OFF PVW_WIDE("off")

/* Colour words; absent, the number is black. */
#define PVW_COLOR_BLACK PVW_WIDE("black")
#define PVW_COLOR_RED PVW_WIDE("red")
#define PVW_COLOR_GREEN PVW_WIDE("green")
#define PVW_COLOR_BLUE PVW_WIDE("blue")
#define PVW_COLOR_CYAN PVW_WIDE("cyan")
#define PVW_COLOR_MAGENTA PVW_WIDE("magenta")
#define PVW_COLOR_YELLOW PVW_WIDE("yellow")

/* Density words, from palest to full colour; absent, middle. An unknown colour or density word
 * draws the number in pure black. */
#define PVW_DENSITY_LIGHT PVW_WIDE("light")
#define PVW_DENSITY_MIDDLE PVW_WIDE("middle")
#define PVW_DENSITY_LITTLEDARK PVW_WIDE("littledark")
#define PVW_DENSITY_DARK PVW_WIDE("dark")

/* Size words; absent or unknown, middle. */
#define PVW_SIZE_SMALL PVW_WIDE("small")
#define PVW_SIZE_MIDDLE PVW_WIDE("middle")
#define PVW_SIZE_LARGE PVW_WIDE("large")

/* Orientation words: landscape turns the sheet; any other value leaves it upright. */
#define PVW_ORIENTATION_PORTRAIT PVW_WIDE("portrait")
#define PVW_ORIENTATION_LANDSCAPE PVW_WIDE("landscape")

#ifdef __cplusplus
}
#endif

#endif /* PVWPREVIEW_H */
