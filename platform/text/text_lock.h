// The locking of the text layer.
//
// Two locks exist and are always taken in this order: the GDI table lock (pvw::gdi::LockTable),
// then the engine lock (EngineLock below). The engine lock guards fontconfig, FreeType's library
// and cache manager, the HarfBuzz buffer, the installed font set and the layer-wide caches (font
// mappings, faces at a size). The caches inside a SizedFace (glyph images, shaped strings,
// composited runs) are used only by the exported text functions, which hold the GDI table lock for
// their whole run; that lock is what serializes them, so the hot path takes no second lock. Engine
// code never calls back into GDI or into user code.
#ifndef PVW_PLATFORM_TEXT_TEXT_LOCK_H
#define PVW_PLATFORM_TEXT_TEXT_LOCK_H

#include <mutex>

namespace pvw::text {

std::unique_lock<std::mutex> EngineLock();

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_TEXT_LOCK_H
