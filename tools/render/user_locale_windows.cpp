// On Windows the plug-in reads the signed-in user's settings (GetUserDefaultUILanguage,
// GetUserDefaultLCID). SetThreadUILanguage and SetThreadLocale change what a thread loads its
// resources and sorts with, not those answers, so no option here could reach the plug-in.
#include "tools/render/render_error.h"
#include "tools/render/user_locale.h"

namespace pvw::render {

void UseUserLocale(const std::optional<std::string>& uiLanguage,
                   const std::optional<std::string>& locale) {
    if (uiLanguage) {
        throw UsageError(
            "--ui-language cannot be honoured on Windows: the plug-in reads the "
            "signed-in user's display language, which no program can change for "
            "itself; choose it under Settings > Time & language > Language, or run "
            "as a user who has it");
    }
    if (locale) {
        throw UsageError(
            "--locale cannot be honoured on Windows: the plug-in reads the signed-in "
            "user's regional format, which no program can change for itself; choose "
            "it under Settings > Time & language > Region, or run as a user who has "
            "it");
    }
}

}  // namespace pvw::render
