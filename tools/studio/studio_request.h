// What a request to pvw-studio's paint endpoints asks for, read from its JSON body, and the limits
// it must keep. Every refusal is a RequestError with the HTTP status to answer and a message
// meant for the person who typed the value.
#ifndef PVW_TOOLS_STUDIO_STUDIO_REQUEST_H
#define PVW_TOOLS_STUDIO_STUDIO_REQUEST_H

#include <windows.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host/settings_list.h"
#include "tools/render/render_arguments.h"

namespace pvw::studio {

// Each side of a single preview, before zooming; far beyond the dialog's own few hundred pixels.
inline constexpr int kMaximumPreviewSide = 2048;
inline constexpr int kMaximumZoom = 8;
// Each side of a gallery's cell.
inline constexpr int kMaximumGalleryCellSide = 512;
// Each side of any picture sent back, zoomed or a whole gallery.
inline constexpr int kMaximumPictureSide = 4096;
// A request body; a number text of some thousands of characters fits many times over.
inline constexpr std::size_t kMaximumBodyBytes = 64 * 1024;

class RequestError : public std::runtime_error {
  public:
    RequestError(int status, const std::string& message, std::vector<std::string> warnings = {})
        : std::runtime_error(message), status_(status), warnings_(std::move(warnings)) {}
    int status() const noexcept { return status_; }
    // The settings the preview would not have used as given, when that is the refusal.
    const std::vector<std::string>& warnings() const noexcept { return warnings_; }

  private:
    int status_;
    std::vector<std::string> warnings_;
};

// The user a request paints for. Zero, or an empty name: what the server's environment says.
struct UserLocale {
    LCID locale = 0;        // the regional format: the decimal separator of the document size
    LANGID uiLanguage = 0;  // the interface language: the face of the number text
    std::string localeName;
    std::string uiLanguageName;
};

struct PreviewRequest {
    std::vector<host::Setting> settings;  // in the order given, as the plug-in receives them
    render::ImageSize image{300, 200};
    int zoom = 1;
    UserLocale user;
    bool strict = false;  // a setting the preview will not use as given refuses the request
};

struct GalleryRequest {
    std::vector<host::Setting> settings;
    render::ImageSize cell{200, 130};
    render::GalleryKind kind = render::GalleryKind::All;
    UserLocale user;
    bool strict = false;
};

// Bodies are UTF-8 JSON objects: "settings" (an object of strings, or an array of [key, value]
// pairs where a key may come twice), "width", "height", "zoom" (preview) or "kind" (gallery: all,
// colour, density, size), "language" and "locale" (Windows locale names such as "de-DE"), and
// "strict" (true or false). Throws a RequestError (400) for anything else, naming what is wrong:
// bytes that are not UTF-8 (with the offset of the first), text that is not JSON, a name twice in
// one object, a field unknown or of the wrong type, a number out of its range.
PreviewRequest ParsePreviewRequest(std::string_view body);
GalleryRequest ParseGalleryRequest(std::string_view body);

// The decimal separator of the calling thread's user locale, as the plug-in reads it (UTF-8).
std::string UserDecimalSeparator();

}  // namespace pvw::studio

#endif  // PVW_TOOLS_STUDIO_STUDIO_REQUEST_H
