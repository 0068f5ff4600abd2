// The formats of device-dependent bitmaps and of the images GetDIBits writes: the depths
// CreateBitmap makes, the colour tables GDI has when a bitmap brings none, and the layout an image
// request describes.
#ifndef PVW_PLATFORM_GDI_BITMAP_FORMATS_H
#define PVW_PLATFORM_GDI_BITMAP_FORMATS_H

#include <windows.h>

#include <cstddef>
#include <memory>

#include "gdi_objects.h"

namespace pvw::gdi {

// The depth CreateBitmap makes for a requested bit count: 1, 4, 8, 16, 24 or 32, the next one up
// from the count (15 bits make a 16-bit bitmap); 0 for a count of 0 or above 32.
int DeviceBitmapDepth(UINT bitsPerPixel);

// Bytes a row of a device-dependent bitmap takes in CreateBitmap's initial bits and in its BITMAP
// record: rows are padded to 16 bits.
size_t DeviceRowBytes(int width, int bitsPerPixel);

// The layout of a device-dependent bitmap of 4, 8, 16 or 24 bits: 4 and 8 bits index the system's
// default colour table of their depth, 16 bits are 5-5-5. Null when memory runs out.
std::unique_ptr<PixelFormat> DeviceBitmapFormat(int bitsPerPixel);

// The format of the image GetDIBits writes for header: its bit count, 16-bit BI_RGB as 5-5-5,
// BI_BITFIELDS with the masks the request gives (for 16 and 32 bits; masks that describe no layout
// are replaced by 5-5-5 or 8-8-8 ones and written back), 1, 4 and 8 bits with a colour table:
// the entries of palette when it is given (DIB_PAL_COLORS), or else the bitmap's own table when
// it has one of that depth, or else the default one of the depth. False for a format no DIB has.
bool ImageFormat(const BITMAPINFO& info, const BitmapObject& bitmap, const PaletteObject* palette,
                 PixelFormat& format);

// Writes what follows the header of an image of that format: the colour table of 1, 4 and 8 bits
// (as many entries as the depth indexes, the ones beyond the table black; as WORD indices 0, 1,
// 2, ... into the palette with paletteIndices), or the bit fields.
void WriteImageTable(BITMAPINFO& info, const PixelFormat& format, bool paletteIndices);

// The default palette: the twenty static colours of the system palette. Null when memory runs out.
std::unique_ptr<PaletteObject> NewDefaultPalette();

}  // namespace pvw::gdi

#endif  // PVW_PLATFORM_GDI_BITMAP_FORMATS_H
