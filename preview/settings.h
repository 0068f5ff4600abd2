// The settings the preview paints from: the host's key/value pairs, copied out of its list.
#ifndef PVW_PREVIEW_SETTINGS_H
#define PVW_PREVIEW_SETTINGS_H

#include <map>

#include "include/pvwpreview.h"
#include "preview/text/wide.h"

// Settings by key; keys and values are copies owned by the map.
using ParameterMap = std::map<WideString, WideString, CodeUnitOrder>;

// Every key the preview reads, the one list of them: the settings intake keeps these past its
// limit of distinct keys, and a test holds the keys a paint asks for to this list.
inline constexpr const WCHAR* PreviewKeys[] = {PVW_PREVIEW_KEYS};

#endif  // PVW_PREVIEW_SETTINGS_H
