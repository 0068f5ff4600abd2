/*
 * Turns the command line of the renderer into a RenderOptions value, and turns each malformed
 * input into a usage error. ParseArguments walks the arguments once, from left to right: plain
 * arguments go through ParseSetting, and option values go to the parser for their kind. Settings
 * from files pass through ReadSettings into the same list, so the order on the command line is the
 * order of the result. CheckPictureSize is a separate step, because the final size depends on the
 * image or gallery and the zoom together.
 */
#include "tools/render/render_arguments.h"

#include <charconv>
#include <fstream>

#include "tools/host/vocabulary.h"
#include "tools/render/render_error.h"

namespace pvw::render {

namespace {

// Control bytes and DEL become \x and two hex digits: a newline, 0x0A, gives digits 0 and 10 of
// the table, so it prints as \x0a. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text
// readable.
std::string Quoted(std::string_view text) {
    // Arguments are echoed in messages; keep them on one line and readable whatever they hold.
    std::string out = "'";
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up is negative; without the cast it would pass
        // the test for control bytes and index the table wrongly.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Converts one half of a setting to UTF-16 or throws. The byte position in the message counts from
// 1 and from the start of this part, not of the whole key=value text.
WideString Decode(std::string_view text, const std::string& where, std::string_view part) {
    std::size_t offset = 0;
    std::optional<WideString> decoded = host::Utf8ToUtf16(text, offset);
    if (!decoded) {
        throw UsageError(where + "invalid UTF-8 in the " + std::string(part) + " at byte " +
                         std::to_string(offset + 1));
    }
    if (decoded->find(WCHAR{0}) != WideString::npos) {
        // The plug-in reads NUL-terminated strings: the rest would silently vanish.
        throw UsageError(where + "a NUL character in the " + std::string(part));
    }
    return *decoded;
}

// The digit test comes first so that text that is no number gets the "malformed" message, while a
// number out of range gets the one with the limits. "300x200x5" leaves "200x5" as the height and
// is malformed; "0x200" has a width of 0 and is out of range.
int ParseSide(std::string_view digits, std::string_view whole, const char* name) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw UsageError("malformed image size " + Quoted(whole) +
                         ": expected WIDTHxHEIGHT in pixels, such as 300x200");
    }
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for unsigned long long is reported through error and leaves value at 0,
    // so it ends in the range message too. Once past this test the value is at most
    // kMaximumImageSide and the cast to int loses nothing.
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > static_cast<unsigned long long>(kMaximumImageSide)) {
        throw UsageError("image " + std::string(name) + " in " + Quoted(whole) + " must be 1 to " +
                         std::to_string(kMaximumImageSide) + " pixels");
    }
    return static_cast<int>(value);
}

int ParseZoom(std::string_view text) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // One message covers every bad zoom. Conversion stops at the first non-digit, so "2x" would
    // yield 2; the digit and end tests reject it.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > static_cast<unsigned long long>(kMaximumZoom)) {
        throw UsageError("zoom " + Quoted(text) + " must be a whole number from 1 to " +
                         std::to_string(kMaximumZoom));
    }
    return static_cast<int>(value);
}

GalleryKind ParseGallery(std::string_view text) {
    if (text == "colour" || text == "color") return GalleryKind::Colour;
    if (text == "density") return GalleryKind::Density;
    if (text == "size") return GalleryKind::Size;
    if (text == "all") return GalleryKind::All;
    throw UsageError("unknown gallery " + Quoted(text) + ": expected colour, density, size or all");
}

// An empty line counts as blank too. A carriage return does not, so ReadSettings has to strip it
// before asking.
bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Only a line that begins with '#' is a comment; in "a=b # c" the '#' belongs to the value.
// ParseArguments does not call this, so a '#' argument is read as a setting.
bool IsComment(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

// The keys the preview reads and their words, from the one vocabulary of the hosts.
std::string KeysHelp() {
    // Makes one help line: the key padded to column 27, where the descriptions begin, then the
    // words. resize also cuts, so a key longer than 25 characters would lose its end. The space
    // after the last word becomes the line break.
    const auto line = [](const host::SettingWords& words) {
        std::string text = "  " + host::Utf8Of(words.key);
        text.resize(27, ' ');
        for (const std::string& word : words.Utf8()) text += word + " ";
        text.back() = '\n';
        return text;
    };
    return "  secretnumbering_number   the text to tile over the page; its first " +
           std::to_string(PVW_NUMBER_DRAWN_LENGTH) + " UTF-16\n" +
           "                           code units are drawn\n" + line(host::kColourWords) +
           line(host::kDensityWords) + line(host::kSizeWords) +
           "  documentsize_x, documentsize_y   paper size in hundredths of a millimetre, written\n"
           "                           with the user's decimal separator; both or neither\n" +
           line(host::kOrientationWords) +
           "                           landscape turns the paper, any other value leaves it\n";
}

}  // namespace

// ParseArguments does not add these itself: with no settings given it returns an empty list. The
// value is text, so its leading zeros are kept.
std::vector<Setting> DefaultSettings() {
    return {{PVW_HOST_WIDE("secretnumbering_number"), PVW_HOST_WIDE("0012345")}};
}

// Splits at the first 'x' or 'X', so "300X200" works as well. Both halves are passed on with the
// whole text, so that a message shows what the user typed.
ImageSize ParseImageSize(std::string_view text) {
    const std::size_t separator = text.find_first_of("xX");
    if (separator == std::string_view::npos) {
        throw UsageError("malformed image size " + Quoted(text) +
                         ": expected WIDTHxHEIGHT in pixels, such as 300x200");
    }
    ImageSize size;
    size.width = ParseSide(text.substr(0, separator), text, "width");
    size.height = ParseSide(text.substr(separator + 1), text, "height");
    return size;
}

// "a=b=c" gives the key "a" and the value "b=c". Spaces around either part are kept, since nothing
// is trimmed here.
Setting ParseSetting(std::string_view text, const std::string& where) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        throw UsageError(where + "setting " + Quoted(text) + " has no '=': expected key=value");
    }
    Setting setting;
    setting.key = Decode(text.substr(0, equals), where, "key");
    setting.value = Decode(text.substr(equals + 1), where, "value");
    return setting;
}

// The loop header counts the line number, so skipped lines count as well and messages match what
// an editor shows.
std::vector<Setting> ReadSettings(std::istream& input, const std::string& name) {
    std::vector<Setting> settings;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        std::string_view view = line;
        // The mark has to go before the blank and comment tests: a first line of mark plus '#'
        // would otherwise be taken for a setting.
        if (number == 1 && view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
        if (view.ends_with('\r')) view.remove_suffix(1);
        if (IsBlank(view) || IsComment(view)) continue;
        settings.push_back(ParseSetting(view, name + ":" + std::to_string(number) + ": "));
    }
    // Reaching the end of the input also stops the loop, but sets only the end and fail bits.
    // bad() singles out a real read error, which would otherwise pass as a shorter file.
    if (input.bad()) throw UsageError("cannot read settings from " + name);
    return settings;
}

RenderOptions ParseArguments(const std::vector<std::string>& arguments,
                             std::istream& standardInput) {
    RenderOptions options;
    bool optionsEnded = false;
    bool standardInputUsed = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is no option and ends in ParseSetting, which rejects it for its missing '='.
        // A setting whose key starts with '-' has to come after "--".
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            options.settings.push_back(ParseSetting(argument, ""));
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on after --help, so a bad argument later in the list still throws.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument == "--strict") {
            options.strict = true;
            continue;
        }
        // --name VALUE and --name=VALUE are the same.
        std::string name = argument;
        std::optional<std::string> value;
        // Only the first '=' splits, so "--output=a=b.png" names the file "a=b.png". A switch with
        // a value, such as "--strict=1", did not match above and is unknown below.
        if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // Tested before a value is taken, so that a misspelt last option is called unknown rather
        // than short of a value. A new option that takes a value needs its name here and its own
        // branch below; without the branch it would be handled as --settings.
        const bool known = name == "--image" || name == "--output" || name == "--zoom" ||
                           name == "--plugin" || name == "--settings" || name == "--gallery" ||
                           name == "--ui-language" || name == "--locale";
        if (!known) {
            throw UsageError("unknown option " + Quoted(name) + " (try --help)");
        }
        // The next argument is taken whatever it looks like: "--output --strict" writes to a file
        // named "--strict". Advancing i keeps the loop from reading the value again as an
        // argument.
        if (!value) {
            if (i + 1 >= arguments.size()) throw UsageError("option " + name + " needs a value");
            value = arguments[++i];
        }
        // An option given twice keeps its last value, unlike --settings, whose lines add up.
        if (name == "--image") {
            options.image = ParseImageSize(*value);
        } else if (name == "--output") {
            if (value->empty()) throw UsageError("--output needs a file name");
            options.output = *value;
        } else if (name == "--zoom") {
            options.zoom = ParseZoom(*value);
        } else if (name == "--plugin") {
            if (value->empty()) throw UsageError("--plugin needs a path");
            options.plugin = *value;
        } else if (name == "--gallery") {
            options.gallery = ParseGallery(*value);
        } else if (name == "--ui-language" || name == "--locale") {
            if (value->empty()) throw UsageError(name + " needs a locale name, such as de-DE");
            (name == "--locale" ? options.locale : options.uiLanguage) = *value;
        } else {  // --settings
            std::vector<Setting> read;
            if (*value == "-") {
                // The first reading consumes standard input to its end, so a second one would find
                // nothing.
                if (standardInputUsed) throw UsageError("--settings - given twice");
                standardInputUsed = true;
                read = ReadSettings(standardInput, "<stdin>");
            } else {
                // Binary mode hands the bytes over unchanged on every platform; ReadSettings deals
                // with the carriage returns itself.
                std::ifstream file(*value, std::ios::binary);
                if (!file) throw UsageError("cannot open settings file " + Quoted(*value));
                read = ReadSettings(file, *value);
            }
            // Appending keeps the place in the list, which decides between duplicates: after "a=1
            // --settings f", a line a=2 in f stands behind a=1.
            options.settings.insert(options.settings.end(), read.begin(), read.end());
        }
    }
    return options;
}

// Image side and zoom can each be in range while their product is not: 300x200 at zoom 64 gives
// 19200x12800 and is refused, at 54 it gives 16200x10800 and passes. The sides are long long so
// that gallery totals can be checked before they are narrowed to int.
void CheckPictureSize(long long width, long long height, int zoom) {
    const long long zoomedWidth = width * zoom;
    const long long zoomedHeight = height * zoom;
    if (zoomedWidth > kMaximumImageSide || zoomedHeight > kMaximumImageSide) {
        throw UsageError("the picture would be " + std::to_string(zoomedWidth) + "x" +
                         std::to_string(zoomedHeight) + " pixels; each side must be at most " +
                         std::to_string(kMaximumImageSide));
    }
}

// The key list is generated, but the limits, defaults and exit statuses in the text are typed by
// hand. They have to be changed together with kMaximumImageSide, kMaximumZoom, RenderOptions and
// ExitStatus.
std::string HelpText() {
    return R"(Usage: pvw-render [OPTIONS] [key=value ...]

Paints the secret-numbering preview with the preview plug-in, as a printer driver's settings
dialog does, and writes the picture as a PNG file.

Options:
  --image WxH        size of the host bitmap in pixels (default 300x200; each side 1 to 16384)
  --output FILE      PNG file to write (default preview.png; - writes to standard output)
  --zoom N           enlarge the PNG N times, nearest neighbour (1 to 64; default 1)
  --plugin PATH      the plug-in library (default: libpvwpreview.so beside pvw-render)
  --settings FILE|-  read key=value lines from FILE or standard input; blank lines and lines
                     starting with '#' are skipped. The lines take the option's place in the list.
  --gallery KIND     one PNG with a labelled grid of previews, one per word of a setting:
                     colour, density, size, or all (every colour at every density). The other
                     settings come from the arguments.
  --ui-language NAME paint for a user whose interface language is NAME (a Windows locale name
                     such as ja-JP): it chooses the number's face
  --locale NAME      paint for a user whose regional format is NAME (such as de-DE): its
                     decimal separator reads the document size
                     On Windows both are refused: the plug-in reads the signed-in user's own
                     settings there, which no program can change for itself.
  --strict           a setting the preview will not use as given fails the run (exit status 2)
  -h, --help         show this text

Settings are passed to the plug-in in the order given, as UTF-16 strings; the plug-in keeps the
first of two settings with the same key. With no settings at all, pvw-render paints
secretnumbering_number=0012345. Keys the preview reads:
)" + KeysHelp() +
           R"(
A value of those keys that the preview will not use as given (a word it does not know, a
document size it cannot read or that gives no positive sheet, one document size without the
other, a number text past what is drawn) gives one line "pvw-render: warning: ..." on standard
error, saying what is painted instead. The picture is what the plug-in paints either way; the
exit status stays 0, or is 2 with --strict, which then writes no picture.

Exit status: 0 written; 1 the host bitmap could not be made; 2 bad arguments or settings file,
or a warning under --strict; 3 the plug-in cannot be loaded or lacks an export; 4 the plug-in
painted nothing (it found no usable setting); 5 the PNG cannot be written.
)";
}

}  // namespace pvw::render
