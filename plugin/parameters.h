// The host's settings list, and how it becomes the map of settings the preview keeps.
#ifndef PVW_PLUGIN_PARAMETERS_H
#define PVW_PLUGIN_PARAMETERS_H

#include <windows.h>

#include <cstddef>

#include "preview/settings.h"

// One node of the host's singly linked settings list. The host owns the nodes and the strings; the
// plug-in reads them only during the call that received the list.
struct ParameterEntry {
    const WCHAR* key;
    const WCHAR* value;
    ParameterEntry* next;
};
static_assert(sizeof(ParameterEntry) == 24, "ParameterEntry is three 8-byte pointers");
static_assert(offsetof(ParameterEntry, key) == 0, "ParameterEntry::key at offset 0");
static_assert(offsetof(ParameterEntry, value) == 8, "ParameterEntry::value at offset 8");
static_assert(offsetof(ParameterEntry, next) == 16, "ParameterEntry::next at offset 16");

// Distinct keys stored whatever they are. Once the map holds this many, a further new key is stored
// only if the preview reads it, so that a list of millions of distinct keys is read in a bounded
// time and every setting that changes the picture is still kept.
constexpr std::size_t SettingsStoredWhole = std::size_t{1} << 16;

// Fills the (empty) map from the list. The first node carrying a key decides its value; nodes that
// lack a key or a value are skipped. Running out of memory ends the walk with the pairs read so
// far. Never throws.
void BuildParameterMap(const ParameterEntry* head, ParameterMap& map) noexcept;

#endif  // PVW_PLUGIN_PARAMETERS_H
