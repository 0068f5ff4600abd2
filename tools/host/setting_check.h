// Where the preview will not use a setting as the host gave it: a word it does not know, a
// document size it cannot read or cannot draw, a number text longer than it draws. The plug-in
// says nothing in those cases (it paints a fallback), so a host that wants its user told asks
// here, before or after the paint: the picture is the same either way.
#ifndef PVW_TOOLS_HOST_SETTING_CHECK_H
#define PVW_TOOLS_HOST_SETTING_CHECK_H

#include <string>
#include <vector>

#include "tools/host/settings_list.h"

namespace pvw::host {

// One sentence (UTF-8, one line) for each setting the preview reads whose value it will not use
// as given, saying what it paints instead. Settings are read as the plug-in reads them: the first
// of a key decides, an empty value is an absent one, and document sizes are read with the decimal
// separator of the calling thread's user locale, the one the plug-in will read them with when it
// paints on this thread. Keys the preview does not read are not looked at.
std::vector<std::string> SettingWarnings(const std::vector<Setting>& settings);

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_SETTING_CHECK_H
