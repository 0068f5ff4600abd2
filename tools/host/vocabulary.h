// The value words of the settings the preview reads, as the public header names them: the one
// list every host of ours offers, shows and checks settings against.
#ifndef PVW_TOOLS_HOST_VOCABULARY_H
#define PVW_TOOLS_HOST_VOCABULARY_H

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "include/pvwpreview.h"
#include "tools/host/text_encoding.h"

namespace pvw::host {

// A setting the preview reads by word, and its words in the order a person picks them.
struct SettingWords {
    const WCHAR* key;
    std::span<const WCHAR* const> words;

    bool Contains(WideStringView word) const;
    // The words in UTF-8, for menus, labels and messages.
    std::vector<std::string> Utf8() const;
};

extern const SettingWords kColourWords;       // secretnumbering_color: black first
extern const SettingWords kDensityWords;      // secretnumbering_density: palest first
extern const SettingWords kSizeWords;         // secretnumbering_size: smallest first
extern const SettingWords kOrientationWords;  // orientation: portrait, landscape

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_VOCABULARY_H
