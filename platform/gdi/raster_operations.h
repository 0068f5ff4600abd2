// Block transfers with a raster operation other than a plain copy: what BitBlt and PatBlt share.
#ifndef PVW_PLATFORM_GDI_RASTER_OPERATIONS_H
#define PVW_PLATFORM_GDI_RASTER_OPERATIONS_H

#include <windows.h>

#include <cstdint>

#include "gdi_objects.h"

namespace pvw::gdi {

// Applies the raster operation index to the width × height block whose corner is the device point
// (x, y) of target: over the brush selected in target, the block of source at the logical point
// (sourceX, sourceY) when the operation reads a source, and the destination. FALSE when it reads
// a source and source is no DC. An operation that reads the pattern draws nothing with the null
// brush. The caller holds the table lock.
BOOL OperateOnBlock(const DeviceContextObject& target, int64_t x, int64_t y, int width, int height,
                    HDC source, int sourceX, int sourceY, uint8_t index);

}  // namespace pvw::gdi

#endif  // PVW_PLATFORM_GDI_RASTER_OPERATIONS_H
