// The settings the preview paints from: the host's key/value pairs, copied out of its list.
#ifndef PVW_PREVIEW_SETTINGS_H
#define PVW_PREVIEW_SETTINGS_H

#include <map>

#include "preview/text/wide.h"

// Settings by key; keys and values are copies owned by the map.
using ParameterMap = std::map<WideString, WideString, CodeUnitOrder>;

#endif  // PVW_PREVIEW_SETTINGS_H
