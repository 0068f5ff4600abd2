/*
 * Builds the plug-in's linked list of settings, keeping strings and nodes in deques because
 * appending to one leaves its elements in place.
 */
#include "tools/host/settings_list.h"

#include <utility>

namespace pvw::host {

SettingsList::SettingsList(const std::vector<Setting>& settings) {
    for (const Setting& setting : settings) Add(setting.key, setting.value);
}

SettingsList::SettingsList(std::initializer_list<Setting> settings) {
    for (const Setting& setting : settings) Add(setting.key, setting.value);
}

void SettingsList::Add(WideString key, WideString value) {
    // Stored first, then pointed to: a short string may hold its characters inside the object, so
    // a pointer taken before the move could dangle.
    strings_.push_back(std::move(key));
    const WCHAR* keyText = strings_.back().c_str();
    strings_.push_back(std::move(value));
    AddUnowned(keyText, strings_.back().c_str());
}

void SettingsList::AddUnowned(const WCHAR* key, const WCHAR* value) {
    nodes_.push_back(ParameterEntry{key, value, nullptr});
    if (nodes_.size() > 1) nodes_[nodes_.size() - 2].next = &nodes_.back();
}

}  // namespace pvw::host
