/*
 * Turns the JSON body of a preview or gallery request into a checked request, or throws a
 * RequestError with status 400 at the first fault it finds. Both parsers take the same path: the
 * body is bounded and parsed, unknown field names are refused, then the fields are read one after
 * another, with defaults for most that are absent. The size of the resulting picture is checked
 * once its factors are known to be in range. Nothing is kept between calls. The decimal separator
 * at the end is a separate query, which depends on the thread that asks.
 */
#include "tools/studio/studio_request.h"

#include <pvw_locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "tools/host/text_encoding.h"
#include "tools/render/rendering.h"

namespace pvw::studio {

namespace {

using Json = nlohmann::ordered_json;

RequestError Bad(const std::string& message) { return RequestError(400, message); }

// Arrays and objects within each other in a body, the body itself included.
constexpr std::size_t kMaximumNesting = 16;

// A JSON string of the message, quotes included, for showing a value as it was sent.
std::string Quoted(const std::string& text) { return Json(text).dump(); }

// How deep arrays and objects nest in a body, counted outside its strings; the parser checks the
// rest. A request needs three levels (the body, its settings, a pair).
std::size_t NestingDepth(std::string_view body) {
    // The body {"settings":[["a","]"]]} gives 3: the brace and two brackets count, while the
    // bracket inside the string is passed over.
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : body) {
        if (inString) {
            // A character after a backslash is skipped whatever it is, so \" does not end the
            // string, while in \\" the second backslash is the skipped one and the quote does end
            // it.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth is unsigned: without the test above, a body starting with a closing
            // bracket would wrap it to a huge number.
            --depth;
        }
    }
    return deepest;
}

// A body that is JSON, and an object. A name that comes twice in one object is refused rather
// than one of them dropped: the parser would keep only the last, and the settings object would
// lose a setting without a word. Nesting is bounded before the body is parsed, because the parsed
// document is written out again by recursion (in a message, say), whose depth a request must not
// choose.
Json ParseBody(std::string_view body) {
    if (body.empty()) {
        throw Bad("the body is empty: send a JSON object such as {\"settings\": {...}}");
    }
    std::size_t errorOffset = 0;
    // The converted text is dropped; only its validity and the offset of the first bad byte matter
    // here.
    if (!host::Utf8ToUtf16(body, errorOffset)) {
        throw Bad("the body is not valid UTF-8: the bytes at offset " +
                  std::to_string(errorOffset) + " are no UTF-8 sequence");
    }
    if (const std::size_t depth = NestingDepth(body); depth > kMaximumNesting) {
        throw Bad("the body nests " + std::to_string(depth) + " arrays and objects deep; at most " +
                  std::to_string(kMaximumNesting) + " are read");
    }
    // One set of names for each object still open, the innermost last. So {"a":{"a":1}} passes,
    // while {"a":1,"a":2} is a repeat.
    std::vector<std::set<std::string>> openObjects;
    std::optional<std::string> repeated;
    const Json::parser_callback_t notice = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            openObjects.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            openObjects.pop_back();
        } else if (event == Json::parse_event_t::key && !repeated &&
                   !openObjects.back().insert(parsed.get<std::string>()).second) {
            // Only the first repeat is kept, and it is reported after parsing, so a syntax error
            // further on takes precedence over it.
            repeated = parsed.get<std::string>();
        }
        // True keeps the value in the document; false would make the parser discard it.
        return true;
    };
    Json document;
    try {
        // A number such as 1e999 is well-formed JSON but fits no double, which the parser reports
        // as out_of_range. That handler must stand before the one for its base class, or it would
        // never be reached.
        document = Json::parse(body.begin(), body.end(), notice);
    } catch (const Json::out_of_range& error) {
        throw Bad(std::string("the body holds a number too large for any field: ") + error.what());
    } catch (const Json::exception& error) {
        throw Bad(std::string("the body is not JSON: ") + error.what());
    }
    if (repeated) {
        throw Bad("the name " + Quoted(*repeated) +
                  " comes twice in one object; to send a setting twice, give \"settings\" as "
                  "[[key, value], ...] pairs");
    }
    if (!document.is_object()) throw Bad("the body must be a JSON object");
    return document;
}

// Without this, a misspelt "widht" would be ignored and the default width painted. Names are
// compared exactly, case included.
void RefuseUnknownFields(const Json& document, const std::set<std::string>& known) {
    for (const auto& [name, value] : document.items()) {
        if (known.count(name) == 0) throw Bad("unknown field " + Quoted(name));
    }
}

// A value as sent, cut short where it is long: a message stays readable whatever came.
std::string Excerpt(const Json& value) {
    // Replacing bad bytes keeps dump from throwing its own exception while a message is being
    // built.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > 60) {
        // 57 bytes and the three dots make 60. The loop steps back from continuation bytes so that
        // no character is split: with a three-byte character at 55 to 57, end goes from 57 to 55
        // and the whole character is left out.
        std::size_t end = 57;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end) + "...";
    }
    return text;
}

// The argument what names the text in the message, as the caller wants it shown.
host::WideString Wide(const std::string& text, const std::string& what) {
    std::size_t errorOffset = 0;
    std::optional<host::WideString> wide = host::Utf8ToUtf16(text, errorOffset);
    if (!wide) throw Bad(what + " is not valid UTF-8");
    // The plug-in reads NUL-terminated strings: a NUL would end the text early, silently.
    if (wide->find(WCHAR(0)) != host::WideString::npos) {
        throw Bad(what + " contains U+0000, which a settings list cannot carry");
    }
    return *wide;
}

host::Setting ReadSetting(const std::string& key, const Json& value) {
    // Tested before get, which would throw the JSON library's own exception for another type
    // instead of a RequestError.
    if (!value.is_string()) throw Bad("the value of setting " + Quoted(key) + " must be a string");
    const std::string text = value.get<std::string>();
    return {Wide(key, "the key " + Quoted(key)), Wide(text, "the value of setting " + Quoted(key))};
}

// Order is kept in both forms: Json is the ordered variant, so an object's items come as they were
// sent. Only the array form can carry a key twice. An empty object or array gives an empty list,
// not an error.
std::vector<host::Setting> ReadSettings(const Json& document) {
    const auto found = document.find("settings");
    if (found == document.end()) throw Bad("the field \"settings\" is missing");
    std::vector<host::Setting> settings;
    if (found->is_object()) {
        for (const auto& [key, value] : found->items()) settings.push_back(ReadSetting(key, value));
    } else if (found->is_array()) {
        for (std::size_t index = 0; index < found->size(); ++index) {
            const Json& pair = (*found)[index];
            // The tests run left to right, so pair[0] is touched only in an array of two. A value
            // that is no string is left to ReadSetting, whose message names the key.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
                throw Bad("entry " + std::to_string(index) + " of \"settings\" is " +
                          Excerpt(pair) + ": each entry must be a [key, value] pair of strings");
            }
            settings.push_back(ReadSetting(pair[0].get<std::string>(), pair[1]));
        }
    } else {
        throw Bad("\"settings\" must be an object or an array of [key, value] pairs");
    }
    return settings;
}

// The fallback is returned without a range check, and null does not count as absent but is
// refused. The minimum must not be negative: the unsigned comparison below would turn it into a
// huge number and refuse everything.
int ReadInteger(const Json& document, const char* name, int fallback, int minimum, int maximum) {
    const auto found = document.find(name);
    if (found == document.end()) return fallback;
    const std::string range = std::to_string(minimum) + " to " + std::to_string(maximum);
    const auto outside = [&] {
        return Bad(std::string("\"") + name + "\" is " + found->dump() + "; it must be from " +
                   range);
    };
    if (found->is_number_float()) {
        // 300.0 is as whole as 300; so is 1e30, which is merely far too large.
        const double value = found->get<double>();
        if (!std::isfinite(value) || value != std::floor(value)) {
            throw Bad(std::string("\"") + name + "\" must be a whole number from " + range);
        }
        // The range comes before the cast, because converting a double that does not fit an int is
        // undefined.
        if (value < minimum || value > maximum) throw outside();
        return static_cast<int>(value);
    }
    if (!found->is_number_integer()) {
        throw Bad(std::string("\"") + name + "\" must be a whole number from " + range);
    }
    // Compared in 64 bits: a value past int must be refused, not wrapped. The parser keeps every
    // number without a sign as unsigned, 0 among them.
    const bool inRange =
        found->is_number_unsigned()
            ? found->get<std::uint64_t>() >= static_cast<std::uint64_t>(minimum) &&
                  found->get<std::uint64_t>() <= static_cast<std::uint64_t>(maximum)
            : found->get<std::int64_t>() >= minimum && found->get<std::int64_t>() <= maximum;
    // 4294967297 is stopped here; narrowed first, it would have become 1 and passed.
    if (!inRange) throw outside();
    return found->get<int>();
}

// Only JSON's own true and false count: 1, "true" and null are refused.
bool ReadFlag(const Json& document, const char* name) {
    const auto found = document.find(name);
    if (found == document.end()) return false;
    if (!found->is_boolean()) throw Bad(std::string("\"") + name + "\" must be true or false");
    return found->get<bool>();
}

// Returns 0 for a field that is absent, null or empty, which leaves the choice to the server's
// environment. The platform's 0 for an unknown name must therefore become an error here, or it
// would pass for that choice.
LANGID ReadLanguage(const Json& document, const char* name, std::string& shownName) {
    const auto found = document.find(name);
    if (found == document.end() || found->is_null()) return 0;
    if (!found->is_string()) throw Bad(std::string("\"") + name + "\" must be a locale name");
    shownName = found->get<std::string>();
    if (shownName.empty()) return 0;
    const host::WideString wide = Wide(shownName, std::string("\"") + name + "\"");
    const LANGID language = PvwLanguageFromLocaleName(wide.c_str());
    if (language == 0) {
        throw Bad(std::string("\"") + name + "\" names an unknown locale " + Quoted(shownName) +
                  " (write it as de-DE, ja-JP, ...)");
    }
    return language;
}

UserLocale ReadUser(const Json& document) {
    UserLocale user;
    // The language identifier widens into the LCID with zero sort bits, which means the default
    // sort order.
    user.locale = ReadLanguage(document, "locale", user.localeName);
    user.uiLanguage = ReadLanguage(document, "language", user.uiLanguageName);
    return user;
}

// Takes 64-bit sides so that a product or sum past int arrives intact. A side of exactly the
// maximum passes.
void CheckPicture(long long width, long long height, const std::string& what) {
    if (width > kMaximumPictureSide || height > kMaximumPictureSide) {
        throw Bad(what + " would be " + std::to_string(width) + "x" + std::to_string(height) +
                  " pixels; each side may be at most " + std::to_string(kMaximumPictureSide));
    }
}

}  // namespace

PreviewRequest ParsePreviewRequest(std::string_view body) {
    const Json document = ParseBody(body);
    RefuseUnknownFields(document,
                        {"settings", "width", "height", "zoom", "language", "locale", "strict"});
    PreviewRequest request;
    request.settings = ReadSettings(document);
    request.image.width = ReadInteger(document, "width", 300, 1, kMaximumPreviewSide);
    request.image.height = ReadInteger(document, "height", 200, 1, kMaximumPreviewSide);
    request.zoom = ReadInteger(document, "zoom", 1, 1, kMaximumZoom);
    // Width and zoom can each be in range and their product not: 512 at zoom 8 is 4096 and passes,
    // 513 gives 4104 and is refused.
    CheckPicture(static_cast<long long>(request.image.width) * request.zoom,
                 static_cast<long long>(request.image.height) * request.zoom, "the zoomed preview");
    request.user = ReadUser(document);
    request.strict = ReadFlag(document, "strict");
    return request;
}

GalleryRequest ParseGalleryRequest(std::string_view body) {
    const Json document = ParseBody(body);
    RefuseUnknownFields(document,
                        {"settings", "width", "height", "kind", "language", "locale", "strict"});
    GalleryRequest request;
    request.settings = ReadSettings(document);
    request.cell.width = ReadInteger(document, "width", 200, 1, kMaximumGalleryCellSide);
    request.cell.height = ReadInteger(document, "height", 130, 1, kMaximumGalleryCellSide);
    if (const auto kind = document.find("kind"); kind != document.end()) {
        // A kind that is no string is written out as JSON, so 3 becomes "3", matches no word and
        // gets the same message as a wrong word.
        const std::string word = kind->is_string() ? kind->get<std::string>() : kind->dump();
        if (word == "all") {
            request.kind = render::GalleryKind::All;
        } else if (word == "colour") {
            request.kind = render::GalleryKind::Colour;
        } else if (word == "density") {
            request.kind = render::GalleryKind::Density;
        } else if (word == "size") {
            request.kind = render::GalleryKind::Size;
        } else {
            throw Bad("\"kind\" is " + Quoted(word) + "; it must be all, colour, density or size");
        }
    }
    // The layout is made only to be measured, since its sides depend on the kind's words and
    // labels as well as the cell; PaintGallery makes its own again.
    const render::GalleryLayout layout = render::MakeGalleryLayout(request.kind, request.cell);
    CheckPicture(layout.TotalWidth(), layout.TotalHeight(), "the gallery");
    request.user = ReadUser(document);
    request.strict = ReadFlag(document, "strict");
    return request;
}

// Must run on the thread whose user is meant, while that user is set, as Vocabulary does within a
// painter job. A failed query or an empty answer gives a full stop.
std::string UserDecimalSeparator() {
    WCHAR buffer[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) == 0) return ".";
    const std::string separator = host::Utf8Of(buffer);
    return separator.empty() ? "." : separator;
}

}  // namespace pvw::studio
