// The host's settings list, and how it becomes the map of settings the preview keeps.
#ifndef PVW_PLUGIN_PARAMETERS_H
#define PVW_PLUGIN_PARAMETERS_H

#include <windows.h>

#include <cstddef>

// The node of the host's list, ParameterEntry, is the public header's: one layout for the plug-in
// and its hosts. The host owns the nodes and the strings; the plug-in reads them only during the
// call that received the list.
#include "include/pvwpreview.h"
#include "preview/settings.h"

// Distinct keys stored whatever they are. Once the map holds this many, a further new key is stored
// only if the preview reads it (PreviewKeys), so that a list of millions of distinct keys is read
// in a bounded time and every setting that changes the picture is still kept.
constexpr std::size_t SettingsStoredWhole = PVW_SETTINGS_STORED_WHOLE;

// Fills the (empty) map from the list. The first node carrying a key decides its value; nodes that
// lack a key or a value are skipped. Running out of memory ends the walk with the pairs read so
// far. Never throws.
void BuildParameterMap(const ParameterEntry* head, ParameterMap& map) noexcept;

#endif  // PVW_PLUGIN_PARAMETERS_H
