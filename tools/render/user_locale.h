// The user pvw-render paints for: the interface language, which chooses the number's face, and
// the regional format, whose decimal separator reads the document size. The plug-in reads both
// from the user's settings at every paint.
#ifndef PVW_TOOLS_RENDER_USER_LOCALE_H
#define PVW_TOOLS_RENDER_USER_LOCALE_H

#include <optional>
#include <string>

namespace pvw::render {

// Makes the calling thread's paints, and the settings check made on it, see the user with these
// Windows locale names ("ja-JP", "de-DE"); an absent one stays the user's own. Throws a usage
// RenderError for a name the platform does not know. On Windows, where the plug-in reads the
// signed-in user's settings and no program can change them for a thread, any name is refused so.
void UseUserLocale(const std::optional<std::string>& uiLanguage,
                   const std::optional<std::string>& locale);

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_USER_LOCALE_H
