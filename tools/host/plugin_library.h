// The plug-in as a host loads it: a library loaded by path, its exports found by name, and one
// preview object's lifetime.
#ifndef PVW_TOOLS_HOST_PLUGIN_LIBRARY_H
#define PVW_TOOLS_HOST_PLUGIN_LIBRARY_H

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/host/settings_list.h"

namespace pvw::host {

// The exports as the public header types them for GetProcAddress.
using CreateObjectFunction = PFN_PVW_CreateObject;
using PaintImageFunction = PFN_PVW_PaintImage;
using ReleaseObjectFunction = PFN_PVW_ReleaseObject;
using DllMainFunction = PFN_PVW_DllMain;

// The plug-in cannot be loaded, lacks an export or makes no preview object. The message is one
// line and names the library's path.
class PluginError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The library, loaded with LoadLibraryW and freed with FreeLibrary when the owner goes. Loading
// runs its entry point's process attach on the calling thread, which is the thread the plug-in
// prepares for its faults.
class PluginLibrary {
  public:
    // path is UTF-8. A path that names no folder is a file in the current folder: LoadLibraryW
    // would search the system's library folders for a bare name, and a host that names a file
    // means that file. Throws a PluginError when the library cannot be loaded or lacks one of
    // PVW_CreateObject, PVW_PaintImage, PVW_ReleaseObject and DllMain.
    explicit PluginLibrary(std::string_view path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    HMODULE module() const { return module_; }
    CreateObjectFunction createObject() const { return createObject_; }
    PaintImageFunction paintImage() const { return paintImage_; }
    ReleaseObjectFunction releaseObject() const { return releaseObject_; }

  private:
    std::string path_;
    HMODULE module_ = nullptr;
    CreateObjectFunction createObject_ = nullptr;
    PaintImageFunction paintImage_ = nullptr;
    ReleaseObjectFunction releaseObject_ = nullptr;
};

// One preview object, made on construction and released on destruction, as a dialog keeps one for
// all its repaints. The library must outlive it.
class PreviewObject {
  public:
    // Throws a PluginError when the plug-in makes no object.
    explicit PreviewObject(const PluginLibrary& library);
    ~PreviewObject();
    PreviewObject(const PreviewObject&) = delete;
    PreviewObject& operator=(const PreviewObject&) = delete;

    PreviewImage* get() const { return object_; }

    // PVW_PaintImage's result: 1 painted, 0 nothing handed over or painted.
    int Paint(const SettingsList& settings, HDC target) const;

  private:
    const PluginLibrary& library_;
    PreviewImage* object_ = nullptr;
};

}  // namespace pvw::host

#endif  // PVW_TOOLS_HOST_PLUGIN_LIBRARY_H
