// The host side of the plug-in boundary: the library loaded by path, its four exports resolved by
// name, the settings list in the host's node layout, and the preview object's lifetime.
#ifndef PVW_TOOLS_RENDER_PLUGIN_HOST_H
#define PVW_TOOLS_RENDER_PLUGIN_HOST_H

#include <windows.h>

#include <string>
#include <vector>

#include "tools/render/render_arguments.h"

namespace pvw::render {

// The node of the settings list the plug-in walks: three 8-byte pointers, nothing else.
struct ParameterEntry {
    const WCHAR* key;
    const WCHAR* value;
    ParameterEntry* next;
};
static_assert(sizeof(ParameterEntry) == 24, "ParameterEntry is three 64-bit pointers");

using CreateObjectFunction = void* (*)();
using PaintImageFunction = int (*)(void* object, ParameterEntry* settings, HDC target);
using ReleaseObjectFunction = void (*)(void* object);
using DllMainFunction = BOOL(WINAPI*)(HINSTANCE module, DWORD reason, LPVOID reserved);

// The settings as the host hands them over: the nodes point into strings the list owns, in order.
class SettingsList {
  public:
    explicit SettingsList(std::vector<Setting> settings);
    SettingsList(const SettingsList&) = delete;
    SettingsList& operator=(const SettingsList&) = delete;

    // The first node, or null for an empty list.
    ParameterEntry* head() { return nodes_.empty() ? nullptr : nodes_.data(); }

  private:
    std::vector<Setting> settings_;
    std::vector<ParameterEntry> nodes_;
};

// The plug-in library, loaded with dlopen. The constructor throws a RenderError (PluginUnusable)
// when the library cannot be loaded or one of the four exports is missing.
class PluginLibrary {
  public:
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    CreateObjectFunction createObject() const { return createObject_; }
    PaintImageFunction paintImage() const { return paintImage_; }
    ReleaseObjectFunction releaseObject() const { return releaseObject_; }

  private:
    std::string path_;
    void* handle_ = nullptr;
    CreateObjectFunction createObject_ = nullptr;
    PaintImageFunction paintImage_ = nullptr;
    ReleaseObjectFunction releaseObject_ = nullptr;
};

// One preview object, created on construction and released on destruction, as a dialog keeps one
// for all its repaints. Throws a RenderError (PluginUnusable) when the plug-in makes no object.
class PreviewObject {
  public:
    explicit PreviewObject(const PluginLibrary& library);
    ~PreviewObject();
    PreviewObject(const PreviewObject&) = delete;
    PreviewObject& operator=(const PreviewObject&) = delete;

    // PVW_PaintImage's result: 1 painted, 0 nothing handed over or painted.
    int Paint(SettingsList& settings, HDC target);

  private:
    const PluginLibrary& library_;
    void* object_ = nullptr;
};

// libpvwpreview.so in the folder of the running executable.
std::string DefaultPluginPath();

}  // namespace pvw::render

#endif  // PVW_TOOLS_RENDER_PLUGIN_HOST_H
