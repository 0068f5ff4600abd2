// The plug-in as a host meets it, through the host kit: a library loaded by path whose exports are
// found by name, and a settings list of the host's own nodes (three pointers each, as the plug-in
// reads them).
#ifndef PVW_TESTS_SUPPORT_LOADED_PLUGIN_H
#define PVW_TESTS_SUPPORT_LOADED_PLUGIN_H

#include <windows.h>

#include <map>
#include <string>

#include "tools/host/plugin_library.h"
#include "tools/host/settings_list.h"

namespace test_support {

using Text = pvw::host::WideString;
using HostEntry = pvw::host::ParameterEntry;

// A settings list; node pointers stay valid as nodes are added.
class HostSettings : public pvw::host::SettingsList {
  public:
    HostSettings() = default;
    HostSettings(std::initializer_list<pvw::host::Setting> settings)
        : pvw::host::SettingsList(settings) {}

    // Appends a node whose pointers are used as they are.
    void AddRaw(const WCHAR* key, const WCHAR* value) { AddUnowned(key, value); }
};

// The plug-in library with the three exports a host calls. Loaded once per path and process, on
// the calling thread (the thread that gets the fault translator), and never unloaded: unloading
// would restore the host's fault handlers under a running test, and a host keeps the driver UI's
// plug-in loaded as well. A library or export that is missing throws a pvw::host::PluginError.
class LoadedPlugin {
  public:
    static const LoadedPlugin& Load(const char* path) {
        // Never destroyed, so never freed, not even at exit.
        static auto* loaded = new std::map<std::string, const LoadedPlugin*>;
        const LoadedPlugin*& slot = (*loaded)[path];
        if (slot == nullptr) slot = new LoadedPlugin(path);
        return *slot;
    }

    PreviewImage* Create() const { return library_.createObject()(); }
    int Paint(PreviewImage* object, const HostEntry* list, HDC target) const {
        return library_.paintImage()(object, list, target);
    }
    void Release(PreviewImage* object) const { library_.releaseObject()(object); }

  private:
    explicit LoadedPlugin(const char* path) : library_(path) {}

    pvw::host::PluginLibrary library_;
};

}  // namespace test_support

#endif  // PVW_TESTS_SUPPORT_LOADED_PLUGIN_H
