/*
 * Ties each setting key to a fixed array of words from the public header and answers lookups and
 * listings from it. A SettingWords only points at its array, so the array must last as long as it
 * does; both are static here. Array order is the order Utf8 returns.
 */
#include "tools/host/vocabulary.h"

#include <algorithm>

namespace pvw::host {

namespace {

constexpr const WCHAR* kColours[] = {PVW_COLOR_BLACK, PVW_COLOR_RED,  PVW_COLOR_GREEN,
                                     PVW_COLOR_BLUE,  PVW_COLOR_CYAN, PVW_COLOR_MAGENTA,
                                     PVW_COLOR_YELLOW};
constexpr const WCHAR* kDensities[] = {PVW_DENSITY_LIGHT, PVW_DENSITY_MIDDLE,
                                       PVW_DENSITY_LITTLEDARK, PVW_DENSITY_DARK};
constexpr const WCHAR* kSizes[] = {PVW_SIZE_SMALL, PVW_SIZE_MIDDLE, PVW_SIZE_LARGE};
constexpr const WCHAR* kOrientations[] = {PVW_ORIENTATION_PORTRAIT, PVW_ORIENTATION_LANDSCAPE};

}  // namespace

// constinit fixes these before any dynamic initialisation, so static initialisers elsewhere can
// use them.
constinit const SettingWords kColourWords{PVW_KEY_SECRETNUMBERING_COLOR, kColours};
constinit const SettingWords kDensityWords{PVW_KEY_SECRETNUMBERING_DENSITY, kDensities};
constinit const SettingWords kSizeWords{PVW_KEY_SECRETNUMBERING_SIZE, kSizes};
constinit const SettingWords kOrientationWords{PVW_KEY_ORIENTATION, kOrientations};

bool SettingWords::Contains(WideStringView word) const {
    // Compares characters, not addresses, over the full length: case and trailing spaces count.
    return std::any_of(words.begin(), words.end(),
                       [word](const WCHAR* known) { return word == known; });
}

std::vector<std::string> SettingWords::Utf8() const {
    std::vector<std::string> result;
    for (const WCHAR* word : words) result.push_back(Utf8Of(word));
    return result;
}

}  // namespace pvw::host
