// Extras of this platform layer for tests and diagnostics. No Windows function has these names; on
// Windows, GetGuiResources plays the same role.
#ifndef PVW_PLATFORM_DIAGNOSTICS_H
#define PVW_PLATFORM_DIAGNOSTICS_H

#include <windows.h>

PVW_BEGIN_C
// Live GDI objects of one kind (OBJ_PEN, OBJ_BRUSH, OBJ_BITMAP, OBJ_REGION, OBJ_FONT), stock
// objects not counted. 0 for any other kind.
PVW_API UINT WINAPI PvwLiveGdiObjectCount(UINT objectType);
// Live device contexts: memory DCs and screen DCs obtained with GetDC and not yet released.
PVW_API UINT WINAPI PvwLiveDeviceContextCount(void);
PVW_END_C

#endif  // PVW_PLATFORM_DIAGNOSTICS_H
