// The command line of pvw-render: options, settings in the order given, settings files.
#ifndef PVW_TOOLS_RENDER_RENDER_ARGUMENTS_H
#define PVW_TOOLS_RENDER_RENDER_ARGUMENTS_H

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host/settings_list.h"
#include "tools/host/text_encoding.h"

namespace pvw::render {

// Each side of the host bitmap, and of the PNG after zooming, is at most this many pixels: far
// beyond any settings dialog, and small enough that no size computation comes near overflow.
inline constexpr int kMaximumImageSide = 16384;
inline constexpr int kMaximumZoom = 64;

struct ImageSize {
    int width = 0;
    int height = 0;
};

using host::Setting;
using host::WideString;

enum class GalleryKind { Colour, Density, Size, All };

struct RenderOptions {
    ImageSize image{300, 200};
    std::string output = "preview.png";  // "-" is standard output
    int zoom = 1;
    std::optional<std::string> plugin;  // default: libpvwpreview.so beside the executable
    std::vector<Setting> settings;      // in the order of the arguments and settings files
    std::optional<GalleryKind> gallery;
    // Windows locale names ("ja-JP", "de-DE") of the user to paint for; absent: the user's own.
    std::optional<std::string> uiLanguage;
    std::optional<std::string> locale;
    bool strict = false;  // a setting the preview will not use as given fails the run
    bool help = false;
};

// Painted when the command line names no setting at all: the number is the only setting without
// which the preview shows no numbering; colour, density, size and paper keep the plug-in's
// defaults.
std::vector<Setting> DefaultSettings();

// Parses "WIDTHxHEIGHT", each side 1 to kMaximumImageSide. Throws a usage RenderError.
ImageSize ParseImageSize(std::string_view text);

// Parses "key=value" (split at the first '='; key and value verbatim, either may be empty).
// `where` prefixes the message of the usage RenderError thrown for a missing '=' or bad UTF-8.
Setting ParseSetting(std::string_view text, const std::string& where);

// Reads key=value lines. Blank lines and lines whose first non-blank character is '#' are skipped;
// a trailing '\r' (a file written on Windows) and a leading UTF-8 byte order mark are dropped.
// `name` is used in messages ("name:line: ...").
std::vector<Setting> ReadSettings(std::istream& input, const std::string& name);

// Parses the arguments after the program name. Settings files named by --settings are read here,
// in their place among the key=value arguments. `standardInput` serves "--settings -".
RenderOptions ParseArguments(const std::vector<std::string>& arguments,
                             std::istream& standardInput);

// Checks that a picture of width × height pixels, enlarged zoom times, stays within
// kMaximumImageSide per side. Throws a usage RenderError.
void CheckPictureSize(long long width, long long height, int zoom);

std::string HelpText();

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_RENDER_ARGUMENTS_H
