// The realized font of a device context, for the text functions.
#ifndef PVW_PLATFORM_TEXT_DC_FONT_H
#define PVW_PLATFORM_TEXT_DC_FONT_H

#include "font_realization.h"
#include "gdi/gdi_objects.h"

namespace pvw::text {

// The realized font of a DC, realizing it on first use. A stock font is realized again when the
// user's locale changed since, since its character set follows the locale. Caller holds the table
// lock.
RealizedFont* FontOf(const pvw::gdi::DeviceContextObject& dc);

}  // namespace pvw::text

#endif  // PVW_PLATFORM_TEXT_DC_FONT_H
