// The subset of the Windows API that the preview plug-in and its hosts use, as this platform layer
// implements it on Linux. Records have the 64-bit Windows layouts; functions have C linkage and
// their Windows names. WCHAR is a 16-bit UTF-16 code unit, so wide literals are written u"..."
// (TEXT()).
#ifndef PVW_PLATFORM_WINDOWS_H
#define PVW_PLATFORM_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

// Marks the build as running on this layer rather than on real Windows headers; the plug-in's one
// portability header reads it.
#define PVW_PLATFORM_LAYER 1

#if defined(__GNUC__)
// Matters when the library is built with hidden visibility: the functions marked with it stay
// exported, so a plug-in can still link to them by name.
#define PVW_API __attribute__((visibility("default")))
#else
#define PVW_API
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY
#define __cdecl

#ifdef __cplusplus
#define PVW_EXTERN_C extern "C"
// Opens a brace that PVW_END_C closes, so the two go in pairs around declarations. C linkage keeps
// the plain Windows names; C++ mangling would change the symbols. In C all three macros expand to
// nothing.
#define PVW_BEGIN_C extern "C" {
#define PVW_END_C }
#else
#define PVW_EXTERN_C
#define PVW_BEGIN_C
#define PVW_END_C
#endif

// ---- Basic types --------------------------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// A fixed 32-bit type and not unsigned long, which is 64 bits wide on 64-bit Linux and would
// stretch the records that hold it.
typedef uint32_t DWORD;
// 32 bits for the same reason as DWORD: with a 64-bit long, RECT would take 32 bytes instead of 16
// and the assertions further down would stop the build.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
// As wide as a pointer, so a caller can pass the address of its own state through it, as the font
// enumeration callback's last argument allows.
typedef LONG_PTR LPARAM;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD LCTYPE;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef int* LPINT;
typedef WORD* LPWORD;
typedef UINT* LPUINT;
typedef char* LPSTR;
typedef const char* LPCSTR;

#ifdef __cplusplus
// wchar_t is 32 bits on Linux, so it cannot serve here. char16_t is the element type of u"..."
// literals, which therefore convert to LPCWSTR without a cast.
typedef char16_t WCHAR;
#else
// C defines char16_t as this same type, so u"..." literals fit here too.
typedef uint_least16_t WCHAR;
#endif
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif

// The prefix is pasted on before the argument could be expanded, so the argument has to be a
// string or character literal itself and not a macro that stands for one.
#define TEXT(quote) u##quote

// Handles are pointers to distinct incomplete-looking records, as with STRICT on Windows, so that
// an HPEN cannot be passed where an HBITMAP is wanted without a cast.
#define DECLARE_HANDLE(name) \
    struct name##__ {        \
        int unused;          \
    };                       \
    typedef struct name##__* name
// Untyped, so each typed handle converts to it implicitly. The way back needs a cast in C++, as
// when the object SelectObject returns is kept as an HPEN.
typedef void* HANDLE;
typedef void* HGDIOBJ;
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
// What GetProcAddress returns: any export, to be cast to its real type by the caller.
typedef INT_PTR(WINAPI* FARPROC)(void);

// ---- Geometry -----------------------------------------------------------------------------------
typedef struct tagRECT {
    // By GDI's convention right and bottom lie just outside the rectangle, so the width is right -
    // left: (0, 0, 10, 5) covers 10 by 5 pixels.
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// Red takes the low byte and blue the third: RGB(255, 128, 0) is 0xFF | 0x80 << 8 = 0x000080FF.
// The BYTE casts cut each component to 8 bits, so 256 becomes 0 and does not spill into the next
// component.
#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
// The WORD cast drops blue before the shift: 0x000080FF gives 0x80FF, then 0x80.
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// Cannot collide with a colour made by RGB, which leaves the top byte 0.
#define CLR_INVALID 0xFFFFFFFF

// The primary language takes the low 10 bits and the sublanguage the 6 above them: primary 0x07
// with sublanguage 0x01 gives 0x0400 | 0x07 = 0x0407. PRIMARYLANGID and SUBLANGID take the two
// apart again.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
// Keeps the low word and so drops the sort identifier above it: 0x00010407 gives 0x0407.
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))

// ---- Errors -------------------------------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_INVALID_FLAGS 1004L

// ---- GDI objects --------------------------------------------------------------------------------
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
// A memory DC has a type of its own, so a test for OBJ_DC alone misses it.
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// Indices for GetStockObject, in one numbering shared by brushes, pens, fonts and the palette; 9
// is not assigned. WHITE_BRUSH is 0, so a zero index is a valid request.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
// A real object with a handle of its own, not a null handle. Selecting it is how a caller draws an
// outline without filling the inside.
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// With a 64-bit long this is the positive value 4294967295. It equals a DWORD or UINT result with
// all bits set, but not an int of -1.
#define GDI_ERROR (0xFFFFFFFFL)
// The cast through LONG_PTR widens -1 to pointer size first, so all bits of the handle are set. A
// test for null does not catch this failure value.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// Region types returned by region and clipping calls.
#define ERROR 0
// An empty region is a success, and only ERROR is 0. Selecting an empty clip region returns this
// value and leaves nothing drawable, unlike selecting a null region, which removes the clip.
#define NULLREGION 1
#define SIMPLEREGION 2
// CreateRectRgn's regions are one rectangle each, so SelectClipRgn, GetClipBox and GetRgnBox
// answer with the two types above or ERROR. The value still has its name in the trace.
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// Background modes.
#define TRANSPARENT 1
// Both modes are nonzero, which leaves 0 free as SetBkMode's failure value.
#define OPAQUE 2

// Raster operations: the named ternary ones (GDI reads the boolean function in bits 16 to 23).
#define SRCCOPY (DWORD)0x00CC0020
// The function byte follows from pattern = 0xF0, source = 0xCC and destination = 0xAA. Source OR
// destination is 0xCC | 0xAA = 0xEE, the byte in bits 16 to 23 here.
#define SRCPAINT (DWORD)0x00EE0086
#define SRCAND (DWORD)0x008800C6
#define SRCINVERT (DWORD)0x00660046
// Source AND NOT destination: 0xCC & 0x55 = 0x44.
#define SRCERASE (DWORD)0x00440328
#define NOTSRCCOPY (DWORD)0x00330008
#define NOTSRCERASE (DWORD)0x001100A6
// Pattern AND source: 0xF0 & 0xCC = 0xC0. It reads both the brush and a source, so PatBlt cannot
// carry it out.
#define MERGECOPY (DWORD)0x00C000CA
#define MERGEPAINT (DWORD)0x00BB0226
#define PATCOPY (DWORD)0x00F00021
// Despite the PAT prefix it reads a source: pattern OR NOT source OR destination is 0xF0 | 0x33 |
// 0xAA = 0xFB. It therefore belongs to BitBlt and not to PatBlt.
#define PATPAINT (DWORD)0x00FB0A09
// Pattern XOR destination: 0xF0 ^ 0xAA = 0x5A. Applying it twice with the same brush restores the
// destination.
#define PATINVERT (DWORD)0x005A0049
#define DSTINVERT (DWORD)0x00550009
// Function byte 0x00: the result depends on no operand, so neither a source nor a brush is needed.
// WHITENESS is the same with 0xFF.
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062

// Device capabilities.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
// The colour depth is this value times PLANES, so neither is enough alone.
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
// Pixels per logical inch, the factor between point sizes and font heights: 12 points at 96 are 12
// * 96 / 72 = 16 pixels.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define DT_RASDISPLAY 1

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The distance from one row to the next, padding included. Code that walks the rows steps by
    // this and not by width times depth.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

// Logical palettes.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The first of palNumEntries entries: the caller allocates room for the rest behind it. With 4
    // bytes before the array and 4 per entry, a palette of 256 needs 4 + 256 * 4 = 1028 bytes.
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

typedef struct tagRGBQUAD {
    // Blue comes first here but red comes first in PALETTEENTRY and COLORREF, so colours are
    // converted field by field; a plain memory copy would swap red and blue.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // The sign gives the row order: positive means the bottom row comes first in memory, negative
    // the top row. Code that needs the number of rows takes the absolute value.
    LONG biHeight;
    WORD biPlanes;
    // Together with biWidth it sets the row size, which a DIB rounds up to 4 bytes: 3 pixels of 24
    // bits are 72 bits, so (72 + 31) / 32 * 4 = 12 bytes and not 9.
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 stands for the full table of the depth, 256 entries at 8 bits per pixel, and does not mean
    // that there is no table.
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Declared with one entry but as long as the colour table: 256 colours need 40 + 256 * 4 =
    // 1064 bytes. sizeof(BITMAPINFO) covers just one.
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

typedef struct tagDIBSECTION {
    // Comes first, so the start of the record can be read as a plain BITMAP.
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *PDIBSECTION, *LPDIBSECTION;

#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
// The colour table then holds WORD indices into the DC's logical palette in place of RGBQUAD
// values, so its entries are 2 bytes each and not 4.
#define DIB_PAL_COLORS 1

// ---- Fonts and text -----------------------------------------------------------------------------
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

typedef struct tagLOGFONTW {
    // Negative asks for a character height, positive for a cell height that includes the internal
    // leading, and 0 for a default size. -16 and 16 therefore give fonts of different size.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Holds at most 31 code units and the terminating NUL.
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagENUMLOGFONTEXW {
    // Has to stay first: a font enumeration callback receives a LOGFONTW pointer and casts it to
    // this larger record to reach the full name, style and script.
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
    WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // The part of tmHeight above the em square: tmHeight - tmInternalLeading is the character
    // height that a negative lfHeight asks for.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

typedef struct tagNEWTEXTMETRICW {
    // From here to tmCharSet the fields repeat TEXTMETRICW in the same order, so a pointer to this
    // record can be read as one. A change to either list has to be made in both.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
} NEWTEXTMETRICW, *LPNEWTEXTMETRICW;

typedef struct tagFONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
} FONTSIGNATURE, *LPFONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXW {
    NEWTEXTMETRICW ntmTm;
    FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;

// Returning 0 stops the enumeration and any other value continues it. The LPARAM is the value the
// caller gave to EnumFontFamiliesExW; the DWORD is the font type from the flags below.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define NTM_REGULAR 0x00000040L
#define NTM_BOLD 0x00000020L
#define NTM_ITALIC 0x00000001L
#define NTM_PS_OPENTYPE 0x00020000L
#define NTM_TT_OPENTYPE 0x00040000L

#define ANSI_CHARSET 0
// In an enumeration request this means every character set, not one particular set.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
// The same value under a second spelling, so a switch cannot list both names as cases.
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_BLACK 900

#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define CLEARTYPE_NATURAL_QUALITY 6
// The pitch takes the low two bits of lfPitchAndFamily and the family the high four:
// VARIABLE_PITCH | FF_SWISS is 0x22.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
// Reads the opposite of its name: in tmPitchAndFamily this bit is set for a variable-pitch font
// and clear for a fixed-pitch one.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

typedef struct tagGCP_RESULTSW {
    // The caller sets this to the size of the record before the call. An array pointer below that
    // is null asks for no such output.
    DWORD lStructSize;
    LPWSTR lpOutString;
    UINT* lpOrder;
    int* lpDx;
    int* lpCaretPos;
    LPSTR lpClass;
    LPWSTR lpGlyphs;
    // Goes both ways: on entry the room in the arrays, on return the number of entries used.
    UINT nGlyphs;
    int nMaxFit;
} GCP_RESULTSW, *LPGCP_RESULTSW;

#define GCP_DBCS 0x0001
#define GCP_REORDER 0x0002
#define GCP_USEKERNING 0x0008
#define GCP_GLYPHSHAPE 0x0010
#define GCP_LIGATE 0x0020
#define GCP_DIACRITIC 0x0100
#define GCP_KASHIDA 0x0400
#define GCP_ERROR 0x8000
#define GCP_JUSTIFY 0x00010000L
#define GCP_CLASSIN 0x00080000L
#define GCP_MAXEXTENT 0x00100000L

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// The text argument then holds glyph indices and not characters, as GetCharacterPlacementW returns
// them in lpGlyphs.
#define ETO_GLYPH_INDEX 0x0010

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the bit of TA_RIGHT (6 = 4 | 2), so testing for bit 2 alone takes centred text for
// right-aligned. Mask with 6 and compare the whole value. TA_BASELINE contains TA_BOTTOM in the
// same way.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ---- Kernel -------------------------------------------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
// A flag to be combined with one of the types below, not a type itself.
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SNAME 0x0000005C

// ---- Structured exceptions ----------------------------------------------------------------------
#define EXCEPTION_MAXIMUM_PARAMETERS 15
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
// The leading 8 marks a warning where the other codes here lead with C for an error, so a test for
// the C prefix misses it.
#define EXCEPTION_DATATYPE_MISALIGNMENT 0x80000002u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu

typedef struct _EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    struct _EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;
    DWORD NumberParameters;
    // Only the first NumberParameters entries mean anything. For an access violation entry 0 tells
    // a read (0) from a write (1) and entry 1 is the address that was touched.
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTION_RECORD, *PEXCEPTION_RECORD;

typedef uint64_t DWORD64;

typedef struct _M128A {
    alignas(16) ULONGLONG Low;
    LONGLONG High;
} M128A;

// The x64 register context, with the x64 layout. The floating-point and vector state is kept as raw
// bytes: nothing in this layer fills or reads it.
typedef struct _CONTEXT {
    alignas(16) DWORD64 P1Home;
    DWORD64 P2Home;
    DWORD64 P3Home;
    DWORD64 P4Home;
    DWORD64 P5Home;
    DWORD64 P6Home;
    // Tells which groups of registers are filled in, as a combination of the CONTEXT_ flags below;
    // the others are not to be relied on.
    DWORD ContextFlags;
    DWORD MxCsr;
    WORD SegCs;
    WORD SegDs;
    WORD SegEs;
    WORD SegFs;
    WORD SegGs;
    WORD SegSs;
    DWORD EFlags;
    DWORD64 Dr0;
    DWORD64 Dr1;
    DWORD64 Dr2;
    DWORD64 Dr3;
    DWORD64 Dr6;
    DWORD64 Dr7;
    DWORD64 Rax;
    DWORD64 Rcx;
    DWORD64 Rdx;
    DWORD64 Rbx;
    DWORD64 Rsp;
    DWORD64 Rbp;
    DWORD64 Rsi;
    DWORD64 Rdi;
    DWORD64 R8;
    DWORD64 R9;
    DWORD64 R10;
    DWORD64 R11;
    DWORD64 R12;
    DWORD64 R13;
    DWORD64 R14;
    DWORD64 R15;
    DWORD64 Rip;
    // Starts at offset 256, a multiple of 16: 48 bytes of home slots, 24 of flags and segments, 48
    // of debug registers and 136 for Rax to Rip. A field added above would move it and the vectors
    // behind it.
    BYTE FltSave[512];
    M128A VectorRegister[26];
    DWORD64 VectorControl;
    DWORD64 DebugControl;
    DWORD64 LastBranchToRip;
    DWORD64 LastBranchFromRip;
    DWORD64 LastExceptionToRip;
    DWORD64 LastExceptionFromRip;
} CONTEXT, *PCONTEXT;

#define CONTEXT_AMD64 0x00100000L
// Each group flag includes the architecture bit, so a test for one group compares the whole value:
// CONTEXT_INTEGER shares 0x00100000 with this one.
#define CONTEXT_CONTROL (CONTEXT_AMD64 | 0x1L)
#define CONTEXT_INTEGER (CONTEXT_AMD64 | 0x2L)

typedef struct _EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
} EXCEPTION_POINTERS, *PEXCEPTION_POINTERS;

#ifdef __cplusplus
// Callers rely on these sizes, so a widened type or changed padding stops the build here. Two
// swapped fields of equal size would still pass.
static_assert(sizeof(RECT) == 16 && sizeof(SIZE) == 8 && sizeof(POINT) == 8, "geometry records");
static_assert(sizeof(BITMAP) == 32, "BITMAP has the 64-bit layout");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER has the Windows layout");
// 32 + 40 + 12 = 84 bytes, 4 of padding to align the handle, then 8 for it and 4 for the offset
// make 100, rounded up to 104.
static_assert(sizeof(DIBSECTION) == 104, "DIBSECTION has the 64-bit layout");
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW has the Windows layout");
static_assert(sizeof(ENUMLOGFONTEXW) == 348, "ENUMLOGFONTEXW has the Windows layout");
static_assert(sizeof(TEXTMETRICW) == 60, "TEXTMETRICW has the Windows layout");
// The byte fields end at 57, so ntmFlags starts at 60 after 3 bytes of padding, and four 4-byte
// fields make 76.
static_assert(sizeof(NEWTEXTMETRICW) == 76, "NEWTEXTMETRICW has the Windows layout");
static_assert(sizeof(NEWTEXTMETRICEXW) == 100, "NEWTEXTMETRICEXW has the Windows layout");
static_assert(sizeof(GCP_RESULTSW) == 64, "GCP_RESULTSW has the 64-bit layout");
static_assert(sizeof(EXCEPTION_RECORD) == 152, "EXCEPTION_RECORD has the 64-bit layout");
static_assert(sizeof(CONTEXT) == 1232, "CONTEXT has the x64 layout");
#endif

// ---- Functions ----------------------------------------------------------------------------------
PVW_BEGIN_C

// Device contexts.
PVW_API HDC WINAPI CreateCompatibleDC(HDC dc);
// For DCs from CreateCompatibleDC; one from GetDC goes back through ReleaseDC.
PVW_API BOOL WINAPI DeleteDC(HDC dc);
PVW_API HDC WINAPI GetDC(HWND window);
PVW_API int WINAPI ReleaseDC(HWND window, HDC dc);
PVW_API int WINAPI GetDeviceCaps(HDC dc, int index);

// Bitmaps.
PVW_API HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
PVW_API HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                    const void* bits);
// On success *bits points at the pixels themselves. They belong to the bitmap, so the pointer ends
// with DeleteObject. Call GdiFlush before touching them directly, so that pending drawing is done.
PVW_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                        HANDLE section, DWORD offset);
PVW_API int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits,
                             LPBITMAPINFO info, UINT usage);
PVW_API BOOL WINAPI GdiFlush(void);

// Objects.
PVW_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
PVW_API BOOL WINAPI DeleteObject(HGDIOBJ object);
PVW_API HGDIOBJ WINAPI GetStockObject(int index);
PVW_API HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);
PVW_API int WINAPI GetObjectW(HANDLE object, int size, LPVOID buffer);
PVW_API DWORD WINAPI GetObjectType(HGDIOBJ object);

// Logical palettes.
PVW_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
// Palettes are selected through this call and not through SelectObject.
PVW_API HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL background);
PVW_API UINT WINAPI RealizePalette(HDC dc);
PVW_API UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                      LPPALETTEENTRY entries);
PVW_API UINT WINAPI GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// Pens, brushes, drawing.
PVW_API HPEN WINAPI CreatePen(int style, int width, COLORREF color);
PVW_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
PVW_API BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
PVW_API BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source,
                           int sourceX, int sourceY, DWORD rop);
// TRUE does not prove that pixels changed: an operation that reads the pattern succeeds without
// drawing when the null brush is selected.
PVW_API BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
PVW_API COLORREF WINAPI GetPixel(HDC dc, int x, int y);
PVW_API COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);

// Coordinate origins.
PVW_API BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
PVW_API BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT origin);
// Moves the mapping the opposite way to the viewport origin: device = logical - window + viewport.
// With window 3 and viewport 10, logical 5 is device pixel 12.
PVW_API BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
PVW_API BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT origin);

// Regions and clipping.
PVW_API HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
// The region is in device pixels, so later changes of the origins do not move it. An unknown
// region handle returns ERROR and leaves the present clip as it was.
PVW_API int WINAPI SelectClipRgn(HDC dc, HRGN region);
// Reports logical coordinates, so the box can differ from the region selected: a visible area of
// (20, 0, 30, 10) with viewport origin (20, 0) and window origin (0, 0) gives (0, 0, 10, 10). On
// ERROR the rectangle is not written.
PVW_API int WINAPI GetClipBox(HDC dc, LPRECT rect);
// Reports the box as stored, not as passed: CreateRectRgn(10, 10, 0, 0) reads back as (0, 0, 10,
// 10), and (5, 5, 5, 9), having no area, as (0, 0, 0, 0).
PVW_API int WINAPI GetRgnBox(HRGN region, LPRECT rect);

// Text state.
PVW_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
PVW_API COLORREF WINAPI GetTextColor(HDC dc);
PVW_API int WINAPI SetBkMode(HDC dc, int mode);
PVW_API int WINAPI GetBkMode(HDC dc);
// Affects more than text: block transfers between monochrome and colour surfaces use it to decide
// what becomes white.
PVW_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
PVW_API COLORREF WINAPI GetBkColor(HDC dc);
PVW_API UINT WINAPI SetTextAlign(HDC dc, UINT align);
PVW_API UINT WINAPI GetTextAlign(HDC dc);

// Fonts and text.
PVW_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
PVW_API int WINAPI EnumFontFamiliesExW(HDC dc, LPLOGFONTW request, FONTENUMPROCW callback,
                                       LPARAM value, DWORD flags);
PVW_API int WINAPI GetTextCharset(HDC dc);
PVW_API int WINAPI GetTextFaceW(HDC dc, int count, LPWSTR face);
PVW_API BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
PVW_API DWORD WINAPI GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int maxExtent,
                                            LPGCP_RESULTSW results, DWORD flags);
PVW_API BOOL WINAPI GetTextExtentPointI(HDC dc, LPWORD glyphs, int count, LPSIZE size);
PVW_API BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
// The count gives the length, so the text needs no NUL. dx, when given, holds the advance of each
// character in place of the font's own.
PVW_API BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                                UINT count, const INT* dx);
PVW_API BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);

// Kernel.
PVW_API DWORD WINAPI GetLastError(void);
PVW_API void WINAPI SetLastError(DWORD error);
PVW_API LCID WINAPI GetUserDefaultLCID(void);
PVW_API LANGID WINAPI GetUserDefaultUILanguage(void);

// System parameters: the font-smoothing settings text is drawn with.
#define SPI_GETFONTSMOOTHING 0x004A
#define SPI_GETFONTSMOOTHINGTYPE 0x200A
#define SPI_GETFONTSMOOTHINGCONTRAST 0x200C
#define FE_FONTSMOOTHINGSTANDARD 0x0001
#define FE_FONTSMOOTHINGCLEARTYPE 0x0002
PVW_API BOOL WINAPI SystemParametersInfoW(UINT action, UINT parameter, PVOID value, UINT update);
// A size of 0 writes nothing and returns the room needed, the NUL included, so a caller can ask
// first and allocate then.
PVW_API int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
PVW_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);

// Libraries loaded at run time. A module handle is the library's load base. GetProcAddress finds
// exports by name only (a library on this system has no ordinals) and only in the module itself,
// never in a library it depends on.
PVW_API HMODULE WINAPI LoadLibraryW(LPCWSTR file);
PVW_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
PVW_API BOOL WINAPI FreeLibrary(HMODULE module);
// The full path of a loaded module's file, or with null of the running program's. File names are
// bytes here, read as UTF-8 (a byte that is not becomes U+FFFD).
PVW_API DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR file, DWORD size);

// C runtime. _wtof reads with the decimal point of the current C locale (the thread's, set with
// uselocale, else the process's, set with setlocale), as the Windows runtime's does; _wtof_l with
// that of the locale given (null: the current one). _create_locale takes the category constants of
// <locale.h> and the locale names this system has ("C", "de_DE.UTF-8"); null when it has no such
// category or locale.
typedef struct PvwCrtLocale* _locale_t;
// Text that is valid in one locale is cut short in another: "1,5" is 1.5 with a decimal comma but
// 1 in the "C" locale. Text in a fixed format is better read with _wtof_l.
PVW_API double __cdecl _wtof(const WCHAR* text);
PVW_API double __cdecl _wtof_l(const WCHAR* text, _locale_t locale);
PVW_API _locale_t __cdecl _create_locale(int category, const char* name);
// Ends the life of a locale from _create_locale; _wtof_l must not be given it afterwards.
PVW_API void __cdecl _free_locale(_locale_t locale);

PVW_END_C

#endif  // PVW_PLATFORM_WINDOWS_H
