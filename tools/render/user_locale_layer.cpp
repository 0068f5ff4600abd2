// On the platform layer a thread can stand for another user: pvw_locale.h.
#include <pvw_locale.h>

#include "tools/host/text_encoding.h"
#include "tools/render/render_error.h"
#include "tools/render/user_locale.h"

namespace pvw::render {

namespace {

// Returns 0 only for an absent name: text that is not UTF-8 and a name the platform answers with 0
// both end in the usage error, so a caller may read 0 as "not named".
LANGID LanguageNamed(const std::optional<std::string>& name, const char* option) {
    if (!name) return 0;
    std::size_t errorOffset = 0;
    const std::optional<host::WideString> wide = host::Utf8ToUtf16(*name, errorOffset);
    const LANGID language = wide ? PvwLanguageFromLocaleName(wide->c_str()) : 0;
    if (language == 0) {
        throw UsageError(std::string(option) + " names an unknown locale '" + *name +
                         "': write it as Windows does, such as de-DE or ja-JP");
    }
    return language;
}

}  // namespace

void UseUserLocale(const std::optional<std::string>& uiLanguage,
                   const std::optional<std::string>& locale) {
    // Both names are resolved before the thread is touched, so a wrong --locale after a good
    // --ui-language changes nothing.
    const LANGID language = LanguageNamed(uiLanguage, "--ui-language");
    const LANGID regional = LanguageNamed(locale, "--locale");
    if (language == 0 && regional == 0) return;
    // What is not named stays as the environment says.
    LCID keptLocale = 0;
    LANGID keptLanguage = 0;
    PvwGetThreadUserLocale(&keptLocale, &keptLanguage);
    // The call sets both values at once: with only --locale de-DE given, the language just read is
    // passed back in.
    if (!PvwSetThreadUserLocale(regional != 0 ? regional : keptLocale,
                                language != 0 ? language : keptLanguage)) {
        throw UsageError(
            "the platform cannot paint for the locale named by --locale or "
            "--ui-language");
    }
}

}  // namespace pvw::render
