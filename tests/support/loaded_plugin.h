// The plug-in as a host meets it: a library loaded by path whose exports are resolved by name, and
// a settings list of the host's own nodes (three pointers each, as the plug-in reads them).
#ifndef PVW_TESTS_SUPPORT_LOADED_PLUGIN_H
#define PVW_TESTS_SUPPORT_LOADED_PLUGIN_H

#include <dlfcn.h>
#include <windows.h>

#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace test_support {

using Text = std::basic_string<WCHAR>;

// The host's list node.
struct HostEntry {
    const WCHAR* key;
    const WCHAR* value;
    HostEntry* next;
};

// A settings list; node pointers stay valid as nodes are added.
class HostSettings {
  public:
    HostSettings() = default;
    HostSettings(std::initializer_list<std::pair<Text, Text>> settings) {
        for (const auto& [key, value] : settings) Add(key, value);
    }
    HostSettings(const HostSettings&) = delete;
    HostSettings& operator=(const HostSettings&) = delete;

    // Appends a node with copies of key and value.
    void Add(const Text& key, const Text& value) {
        strings_.push_back(key);
        const WCHAR* keyText = strings_.back().c_str();
        strings_.push_back(value);
        AddRaw(keyText, strings_.back().c_str());
    }
    // Appends a node whose pointers are used as they are.
    void AddRaw(const WCHAR* key, const WCHAR* value) {
        nodes_.push_back(HostEntry{key, value, nullptr});
        if (nodes_.size() > 1) nodes_[nodes_.size() - 2].next = &nodes_.back();
    }

    const HostEntry* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

  private:
    std::deque<Text> strings_;
    std::deque<HostEntry> nodes_;
};

// The plug-in library with the three exports a host calls. Loaded once per path and process, on
// the calling thread (the thread that gets the fault translator), and never unloaded: unloading
// would restore the host's fault handlers under a running test, and a host keeps the driver UI's
// plug-in loaded as well. A library or export that is missing throws std::runtime_error.
class LoadedPlugin {
  public:
    static const LoadedPlugin& Load(const char* path) {
        static std::map<std::string, std::unique_ptr<LoadedPlugin>> loaded;
        auto& slot = loaded[path];
        if (!slot) slot.reset(new LoadedPlugin(path));
        return *slot;
    }

    void* Create() const { return create_(); }
    int Paint(void* object, const HostEntry* list, HDC target) const {
        return paint_(object, list, target);
    }
    void Release(void* object) const { release_(object); }

  private:
    explicit LoadedPlugin(const char* path) {
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) throw std::runtime_error(std::string("cannot load ") + dlerror());
        create_ = Resolve<void* (*)()>(library, "PVW_CreateObject");
        paint_ = Resolve<int (*)(void*, const HostEntry*, HDC)>(library, "PVW_PaintImage");
        release_ = Resolve<void (*)(void*)>(library, "PVW_ReleaseObject");
    }

    template <typename Function>
    static Function Resolve(void* library, const char* name) {
        void* address = dlsym(library, name);
        if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
        return reinterpret_cast<Function>(address);
    }

    void* (*create_)() = nullptr;
    int (*paint_)(void*, const HostEntry*, HDC) = nullptr;
    void (*release_)(void*) = nullptr;
};

}  // namespace test_support

#endif  // PVW_TESTS_SUPPORT_LOADED_PLUGIN_H
