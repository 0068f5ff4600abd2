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
// The document size the page offers to type, in hundredths of a millimetre: 100 metres.
inline constexpr double kMaximumDocumentSide = 10'000'000;

class RequestError : public std::runtime_error {
  public:
    RequestError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const noexcept { return status_; }

  private:
    int status_;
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
};

struct GalleryRequest {
    std::vector<host::Setting> settings;
    render::ImageSize cell{200, 130};
    render::GalleryKind kind = render::GalleryKind::All;
    UserLocale user;
};

// Bodies are a JSON object: "settings" (an object of strings, or an array of [key, value] pairs
// where a key may come twice), "width", "height", "zoom" (preview) or "kind" (gallery: all,
// colour, density, size), "language" and "locale" (Windows locale names such as "de-DE"). Throws
// a RequestError (400) for anything else, naming the field.
PreviewRequest ParsePreviewRequest(std::string_view body);
GalleryRequest ParseGalleryRequest(std::string_view body);

// Checks the document size settings as the user typed them, in the decimal style of the calling
// thread's user locale: digits, at most one decimal separator with digits after it, more than 0
// and at most kMaximumDocumentSide. An empty value is passed on (the plug-in's default sheet).
// Throws a RequestError (400).
void CheckDocumentSize(const std::vector<host::Setting>& settings, const UserLocale& user);

// The decimal separator of the calling thread's user locale, as the plug-in reads it (UTF-8).
std::string UserDecimalSeparator();

}  // namespace pvw::studio

#endif  // PVW_TOOLS_STUDIO_STUDIO_REQUEST_H
