/*
 * Turns a JSON body into a typed preview or gallery request, and throws a RequestError with status
 * 400 at the first problem found. The two parsers share one path: parse the text, refuse unknown
 * field names, read the settings, read the bounded numbers, check the size of the resulting
 * picture, then resolve the locale names. The document size is not checked on that path, because
 * its decimal separator depends on the locale of the calling thread. CheckDocumentSize does that
 * later, once the caller has put the request's locale in force on the thread that paints.
 */
#include "tools/studio/studio_request.h"

#include <pvw_locale.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "tools/host/text_encoding.h"
#include "tools/render/rendering.h"

namespace pvw::studio {

namespace {

using Json = nlohmann::ordered_json;

RequestError Bad(const std::string& message) { return RequestError(400, message); }

// A JSON string of the message, quotes included, for showing a value as it was sent.
std::string Quoted(const std::string& text) { return Json(text).dump(); }

Json ParseBody(std::string_view body) {
    Json document;
    try {
        document = Json::parse(body.begin(), body.end());
    } catch (const Json::parse_error& error) {
        throw Bad(std::string("the body is not JSON: ") + error.what());
    }
    if (!document.is_object()) throw Bad("the body must be a JSON object");
    return document;
}

void RefuseUnknownFields(const Json& document, const std::set<std::string>& known) {
    for (const auto& [name, value] : document.items()) {
        if (known.count(name) == 0) throw Bad("unknown field " + Quoted(name));
    }
}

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
    // The type is tested first because get<std::string>() on a number throws the library's own
    // type error, which would not be answered as a 400.
    if (!value.is_string()) throw Bad("the value of setting " + Quoted(key) + " must be a string");
    const std::string text = value.get<std::string>();
    return {Wide(key, "the key " + Quoted(key)), Wide(text, "the value of setting " + Quoted(key))};
}

std::vector<host::Setting> ReadSettings(const Json& document) {
    const auto found = document.find("settings");
    if (found == document.end()) throw Bad("the field \"settings\" is missing");
    std::vector<host::Setting> settings;
    if (found->is_object()) {
        for (const auto& [key, value] : found->items()) settings.push_back(ReadSetting(key, value));
    } else if (found->is_array()) {
        for (const Json& pair : *found) {
            // The order of the tests matters: the size must be known to be 2 before an element is
            // read, since indexing a const array past its end is undefined. ReadSetting checks the
            // value's type.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) {
                throw Bad("each entry of \"settings\" must be a [key, value] pair of strings");
            }
            settings.push_back(ReadSetting(pair[0].get<std::string>(), pair[1]));
        }
    } else {
        throw Bad("\"settings\" must be an object or an array of [key, value] pairs");
    }
    return settings;
}

// minimum must not be negative: the unsigned branch casts it, and -1 would become a huge lower
// bound. With the range 1 to 8, an absent field gives the fallback, 8 is accepted, -1 takes the
// signed branch and is refused, and 2.0 is refused as not a whole number. An explicit null is
// refused as well, unlike in ReadLanguage.
int ReadInteger(const Json& document, const char* name, int fallback, int minimum, int maximum) {
    const auto found = document.find(name);
    if (found == document.end()) return fallback;
    const std::string range = std::to_string(minimum) + " to " + std::to_string(maximum);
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
    if (!inRange) {
        throw Bad(std::string("\"") + name + "\" is " + found->dump() + "; it must be from " +
                  range);
    }
    return found->get<int>();
}

// Returns 0 when the field is absent, null or empty. The lookup also answers 0 for a name it does
// not know, so the empty name is sorted out before it and only a non-empty one can be refused as
// unknown.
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
    user.locale = ReadLanguage(document, "locale", user.localeName);
    user.uiLanguage = ReadLanguage(document, "language", user.uiLanguageName);
    return user;
}

void CheckPicture(long long width, long long height, const std::string& what) {
    if (width > kMaximumPictureSide || height > kMaximumPictureSide) {
        throw Bad(what + " would be " + std::to_string(width) + "x" + std::to_string(height) +
                  " pixels; each side may be at most " + std::to_string(kMaximumPictureSide));
    }
}

std::string Narrow(const host::WideString& text) {
    std::size_t errorOffset = 0;
    return host::Utf16ToUtf8(text, errorOffset).value_or(std::string());
}

}  // namespace

PreviewRequest ParsePreviewRequest(std::string_view body) {
    const Json document = ParseBody(body);
    RefuseUnknownFields(document, {"settings", "width", "height", "zoom", "language", "locale"});
    PreviewRequest request;
    request.settings = ReadSettings(document);
    request.image.width = ReadInteger(document, "width", 300, 1, kMaximumPreviewSide);
    request.image.height = ReadInteger(document, "height", 200, 1, kMaximumPreviewSide);
    request.zoom = ReadInteger(document, "zoom", 1, 1, kMaximumZoom);
    // Side and zoom can each be in range while their product is not: 600x400 at zoom 8 would be
    // 4800x3200 and is refused, at zoom 4 it is 2400x1600 and passes.
    CheckPicture(static_cast<long long>(request.image.width) * request.zoom,
                 static_cast<long long>(request.image.height) * request.zoom, "the zoomed preview");
    request.user = ReadUser(document);
    return request;
}

GalleryRequest ParseGalleryRequest(std::string_view body) {
    const Json document = ParseBody(body);
    RefuseUnknownFields(document, {"settings", "width", "height", "kind", "language", "locale"});
    GalleryRequest request;
    request.settings = ReadSettings(document);
    request.cell.width = ReadInteger(document, "width", 200, 1, kMaximumGalleryCellSide);
    request.cell.height = ReadInteger(document, "height", 130, 1, kMaximumGalleryCellSide);
    if (const auto kind = document.find("kind"); kind != document.end()) {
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
    // The layout is built here only to learn the total size, so that an oversized gallery is
    // refused before it reaches the painter.
    const render::GalleryLayout layout = render::MakeGalleryLayout(request.kind, request.cell);
    CheckPicture(layout.TotalWidth(), layout.TotalHeight(), "the gallery");
    request.user = ReadUser(document);
    return request;
}

// Falls back to a point when the locale cannot be read or its separator cannot be converted, so
// the result is never empty. CheckDocumentSize relies on that: an empty separator would be found
// at position 0 and split each text there.
std::string UserDecimalSeparator() {
    WCHAR buffer[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) == 0) return ".";
    const std::string separator = Narrow(buffer);
    return separator.empty() ? "." : separator;
}

// Call it on the thread that paints, with the request's locale already set there: user only
// supplies the name for the message, not the separator.
void CheckDocumentSize(const std::vector<host::Setting>& settings, const UserLocale& user) {
    const std::string separator = UserDecimalSeparator();
    const std::string style =
        (user.localeName.empty() ? std::string("the server's locale") : user.localeName) +
        " writes decimals with " + Quoted(separator);
    for (const host::Setting& setting : settings) {
        if (setting.key != PVW_HOST_WIDE("documentsize_x") &&
            setting.key != PVW_HOST_WIDE("documentsize_y")) {
            continue;
        }
        const std::string key = Narrow(setting.key);
        const std::string text = Narrow(setting.value);
        if (text.empty()) continue;
        // With a comma as separator, "21000,5" splits into 21000 and 5. With a point, the same
        // text has no separator, so the whole of it goes into the first part and the comma fails
        // the digit test. The separator may take several bytes in UTF-8, hence the step by its
        // size.
        const std::size_t point = text.find(separator);
        const std::string whole = text.substr(0, point);
        const std::string fraction =
            point == std::string::npos ? std::string() : text.substr(point + separator.size());
        const auto digits = [](const std::string& part) {
            return !part.empty() && std::all_of(part.begin(), part.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
        };
        // An empty part fails too, so with a point as separator ".5" and "5." are refused. A
        // second separator ends up in the fraction and fails there.
        if (!digits(whole) || (point != std::string::npos && !digits(fraction))) {
            throw Bad(key + " " + Quoted(text) +
                      " is not a number of hundredths of a millimetre as the user types it: " +
                      style + ", and takes no other signs or grouping");
        }
        // Only digits: no sign, no exponent; a long run of them is simply large.
        double value = 0;
        // A double grows to infinity where an integer would overflow, and infinity still compares
        // greater than the limit, so thousands of nines are refused like any other large number.
        for (char c : whole) value = value * 10 + (c - '0');
        // The fraction only serves to tell zero from more than zero: with a point as separator,
        // 0.5 passes and 0.00 is refused.
        bool anyFraction = false;
        for (char c : fraction) anyFraction = anyFraction || c != '0';
        if ((value == 0 && !anyFraction) || value > kMaximumDocumentSide) {
            throw Bad(key + " " + Quoted(text) +
                      " is outside the sizes a sheet can have: " + "more than 0 and at most " +
                      std::to_string(static_cast<long long>(kMaximumDocumentSide)) +
                      " hundredths of a millimetre");
        }
    }
}

}  // namespace pvw::studio
