#include "tools/host/setting_check.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "include/pvwpreview.h"
#include "tools/host/vocabulary.h"

namespace pvw::host {

namespace {

// A value as it stands in a message: one line, and short enough to read, whatever it holds.
std::string Quoted(WideStringView text) {
    constexpr std::size_t kShownCodePoints = 40;
    std::string shown = "'";
    std::size_t codePoints = 0;
    std::size_t i = 0;
    for (; i < text.size() && codePoints < kShownCodePoints; ++i, ++codePoints) {
        const auto unit = static_cast<std::uint16_t>(text[i]);
        const bool pair =
            IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        static const char digits[] = "0123456789abcdef";
        if (unit < 0x20 || unit == 0x7F) {
            shown += "\\x";
            shown += digits[unit >> 4];
            shown += digits[unit & 0xF];
        } else if ((IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) && !pair) {
            shown += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) shown += digits[(unit >> shift) & 0xF];
        } else {
            shown += Utf8Of(text.substr(i, pair ? 2 : 1));
            if (pair) ++i;
        }
    }
    shown += "'";
    if (i < text.size()) shown += "... (" + std::to_string(text.size()) + " code units)";
    return shown;
}

std::string WordList(const SettingWords& words) {
    std::string list;
    for (const std::string& word : words.Utf8()) list += (list.empty() ? "" : " ") + word;
    return list;
}

// The value the plug-in keeps for key: the first setting that carries it; empty when none does.
WideString ValueOf(const std::vector<Setting>& settings, const WCHAR* key) {
    for (const Setting& setting : settings) {
        if (setting.key == key) return setting.value;
    }
    return {};
}

// The decimal style of the user the calling thread paints for, found as the plug-in finds it: the
// first code unit of the user locale's decimal separator, "." when the locale will not say.
struct DecimalStyle {
    WCHAR separator = PVW_WIDE('.');
    std::string localeName = "the user's locale";
};

DecimalStyle UserDecimalStyle() {
    DecimalStyle style;
    const LCID locale = GetUserDefaultLCID();
    const int needed = GetLocaleInfoW(locale, LOCALE_SDECIMAL, nullptr, 0);
    if (needed > 0) {
        std::vector<WCHAR> buffer(static_cast<std::size_t>(needed), WCHAR(0));
        if (GetLocaleInfoW(locale, LOCALE_SDECIMAL, buffer.data(), needed) != 0) {
            style.separator = buffer[0];
        }
    }
    // 85 code units, the terminating NUL included, hold any locale name Windows has.
    WCHAR name[85] = {};
    if (GetLocaleInfoW(locale, LOCALE_SNAME, name, 85) > 1) {
        style.localeName = Utf8Of(name);
    }
    return style;
}

// The runtime's conversion in the classic numeric locale, which reads "." whatever locale the
// process set, as the plug-in reads the sizes. Made once, freed at exit.
struct LocaleRelease {
    void operator()(_locale_t locale) const { _free_locale(locale); }
};

double ReadClassic(const WideString& text) {
    static const std::unique_ptr<std::remove_pointer_t<_locale_t>, LocaleRelease> classic(
        _create_locale(LC_NUMERIC, "C"));
    return classic ? _wtof_l(text.c_str(), classic.get()) : _wtof(text.c_str());
}

// What the plug-in makes of a document size: the number it reads, in hundredths of a millimetre
// (rounded half away from zero, and held to the 32-bit range), and the sheet's side that gives,
// in thousandths of an inch.
struct DocumentSide {
    std::int64_t hundredths = 0;
    bool pastRange = false;
    std::int64_t mils = 0;
};

std::int64_t RoundHalfAway(double value, bool& pastRange) {
    pastRange = false;
    if (std::isnan(value)) return 0;
    const double rounded = std::trunc(value > 0.0 ? value + 0.5 : value - 0.5);
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    if (rounded < kLowest || rounded > kHighest) {
        pastRange = true;
        return rounded < kLowest ? std::numeric_limits<std::int32_t>::min()
                                 : std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int64_t>(rounded);
}

DocumentSide ReadDocumentSide(const WideString& text, WCHAR separator) {
    WideString copy = text;
    // Only the first separator becomes the point, as in the plug-in.
    if (const std::size_t at = copy.find(separator); at != WideString::npos) {
        copy[at] = PVW_WIDE('.');
    }
    DocumentSide side;
    side.hundredths = RoundHalfAway(ReadClassic(copy), side.pastRange);
    bool never = false;
    side.mils = RoundHalfAway(static_cast<double>(side.hundredths) * 100.0 / 254.0, never);
    return side;
}

bool IsSpace(WCHAR unit) {
    return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\v' || unit == '\f' ||
           unit == '\r';
}

bool IsDigit(WCHAR unit) { return unit >= '0' && unit <= '9'; }

// Whether the whole text is one number as the user writes it: an optional sign, digits with at
// most one decimal separator among or before them, an optional exponent, and nothing else but
// white space around it. The plug-in reads such a text exactly; of any other it reads a prefix
// (21000mm), stops at a separator the user's style does not have (2,5 where the point is the
// separator), or reads nothing at all (abc).
bool IsUserNumber(WideStringView text, WCHAR separator) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        return i - start;
    };
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == separator) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    while (i < text.size() && IsSpace(text[i])) ++i;
    return i == text.size();
}

void CheckWord(const std::vector<Setting>& settings, const SettingWords& words, const char* kind,
               const char* outcome, std::vector<std::string>& warnings) {
    const WideString value = ValueOf(settings, words.key);
    if (value.empty() || words.Contains(value)) return;
    warnings.push_back(Utf8Of(words.key) + " " + Quoted(value) + " is not " + kind + " (" +
                       WordList(words) + "): " + outcome);
}

void CheckDocumentSide(const WCHAR* key, const WideString& value, const char* side,
                       const DecimalStyle& style, std::vector<std::string>& warnings) {
    const DocumentSide read = ReadDocumentSide(value, style.separator);
    std::string reading;
    if (!IsUserNumber(value, style.separator)) {
        reading = "is not a number as " + style.localeName + " writes it (decimals with " +
                  Quoted(WideString(1, style.separator)) + "): it reads as " +
                  std::to_string(read.hundredths);
    } else if (read.pastRange) {
        reading = "is past the largest size the plug-in reads: it reads as " +
                  std::to_string(read.hundredths);
    }
    std::string outcome;
    if (read.mils == 0) {
        outcome = "the sheet's " + std::string(side) +
                  " is 0 thousandths of an inch, so no page is drawn, only the background";
    } else if (read.mils < 0) {
        outcome = "the sheet's " + std::string(side) + " is " + std::to_string(read.mils) +
                  " thousandths of an inch: the page keeps the sheet's proportions, but its "
                  "numbering is misplaced, missing or far too small";
    }
    if (reading.empty() && outcome.empty()) return;
    std::string warning = Utf8Of(key) + " " + Quoted(value);
    if (!reading.empty()) warning += " " + reading;
    if (!outcome.empty()) warning += (reading.empty() ? ": " : "; ") + outcome;
    warnings.push_back(warning);
}

}  // namespace

std::vector<std::string> SettingWarnings(const std::vector<Setting>& settings) {
    std::vector<std::string> warnings;

    const WideString number = ValueOf(settings, PVW_KEY_SECRETNUMBERING_NUMBER);
    if (number.size() > PVW_NUMBER_DRAWN_LENGTH) {
        std::size_t drawn = PVW_NUMBER_DRAWN_LENGTH;
        if (IsHighSurrogate(number[drawn - 1]) && IsLowSurrogate(number[drawn])) --drawn;
        warnings.push_back(
            Utf8Of(PVW_KEY_SECRETNUMBERING_NUMBER) + " is " + std::to_string(number.size()) +
            " UTF-16 code units long: only the first " + std::to_string(drawn) + " are drawn");
    }

    CheckWord(settings, kColourWords, "a colour word",
              "the number is drawn in pure black, darker than the word black draws it", warnings);
    CheckWord(settings, kDensityWords, "a density word",
              "the number is drawn in pure black, whatever its colour", warnings);
    CheckWord(settings, kSizeWords, "a size word", "the number is drawn at the middle size",
              warnings);

    const WideString width = ValueOf(settings, PVW_KEY_DOCUMENTSIZE_X);
    const WideString height = ValueOf(settings, PVW_KEY_DOCUMENTSIZE_Y);
    const bool sheetGiven = !width.empty() && !height.empty();
    if (sheetGiven) {
        const DecimalStyle style = UserDecimalStyle();
        CheckDocumentSide(PVW_KEY_DOCUMENTSIZE_X, width, "width", style, warnings);
        CheckDocumentSide(PVW_KEY_DOCUMENTSIZE_Y, height, "height", style, warnings);
    } else if (!width.empty() || !height.empty()) {
        const std::string given =
            Utf8Of(width.empty() ? PVW_KEY_DOCUMENTSIZE_Y : PVW_KEY_DOCUMENTSIZE_X);
        const std::string missing =
            Utf8Of(width.empty() ? PVW_KEY_DOCUMENTSIZE_X : PVW_KEY_DOCUMENTSIZE_Y);
        warnings.push_back(given + " is given without " + missing +
                           ": the plug-in uses neither and shows the default upright A3 sheet");
    }

    const WideString orientation = ValueOf(settings, PVW_KEY_ORIENTATION);
    CheckWord(settings, kOrientationWords, "an orientation word", "the sheet stays upright",
              warnings);
    if (orientation == PVW_ORIENTATION_LANDSCAPE && !sheetGiven) {
        warnings.push_back(Utf8Of(PVW_KEY_ORIENTATION) + " " + Quoted(orientation) +
                           " turns only a sheet whose " + Utf8Of(PVW_KEY_DOCUMENTSIZE_X) + " and " +
                           Utf8Of(PVW_KEY_DOCUMENTSIZE_Y) +
                           " are both given: the default A3 sheet stays upright");
    }
    return warnings;
}

}  // namespace pvw::host
