/*
 * Keeps the realized font on the DC's font record, so contexts sharing that record share one
 * realization.
 */
#include "dc_font.h"

#include "installed_fonts.h"

namespace pvw::text {

using pvw::gdi::FontObject;

RealizedFont* FontOf(const pvw::gdi::DeviceContextObject& dc) {
    FontObject* font = dc.fontRecord;
    if (font == nullptr) return nullptr;
    if (font->realized == nullptr || (font->stock && font->request.lfCharSet == DEFAULT_CHARSET &&
                                      font->realized->localeCharset != UserLocaleCharset())) {
        std::shared_ptr<RealizedFont> realized = RealizeFont(font->request, font->stock);
        // If realizing again fails, the earlier font stays in use; after a failed first attempt
        // this is null.
        if (realized == nullptr) return font->realized.get();
        font->realized = std::move(realized);
    }
    return font->realized.get();
}

}  // namespace pvw::text
