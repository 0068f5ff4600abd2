// The settings as a host hands them to the plug-in: a singly linked list of nodes, each three
// pointers (key, value, next) to NUL-terminated UTF-16 strings, in the order the host gives them.
#ifndef PVW_TOOLS_HOST_SETTINGS_LIST_H
#define PVW_TOOLS_HOST_SETTINGS_LIST_H

#include <windows.h>

#include <deque>
#include <initializer_list>
#include <vector>

#include "include/pvwpreview.h"
#include "tools/host/text_encoding.h"

namespace pvw::host {

// The node the plug-in walks, as the public header lays it out; null ends the list.
using ::ParameterEntry;

// One key and its value, in UTF-16.
struct Setting {
    WideString key;
    WideString value;
};

// Nodes and the strings they point to live as long as the list; adding a node moves none of them,
// so the head stays valid as the list grows. Both keys are passed when a key comes twice: which
// one counts is the plug-in's business.
class SettingsList {
  public:
    SettingsList() = default;
    explicit SettingsList(const std::vector<Setting>& settings);
    SettingsList(std::initializer_list<Setting> settings);
    SettingsList(const SettingsList&) = delete;
    SettingsList& operator=(const SettingsList&) = delete;

    // Appends a node with copies of key and value.
    void Add(WideString key, WideString value);
    // Appends a node whose pointers are used as they are: strings the caller keeps alive, or null.
    void AddUnowned(const WCHAR* key, const WCHAR* value);

    // The first node, or null for an empty list.
    const ParameterEntry* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

  private:
    std::deque<WideString> strings_;
    std::deque<ParameterEntry> nodes_;
};

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_SETTINGS_LIST_H
