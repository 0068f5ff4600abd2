/*
 * Loads the plug-in library, looks up its functions by name and calls them through plain function
 * pointers. A PreviewObject borrows its PluginLibrary, so the library must outlive it: the release
 * function lives in the code that dlclose may unmap. Paint passes the object, the first settings
 * node and the target context across the boundary.
 */
#include "tools/render/plugin_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/render/render_error.h"

namespace pvw::render {

namespace {

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

template <typename Function>
Function Resolve(void* handle, const char* name, const std::string& path) {
    // Clears an error left over from an earlier call.
    dlerror();
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        throw RenderError(ExitStatus::PluginUnusable,
                          "plug-in " + path + " lacks the export " + name);
    }
    return reinterpret_cast<Function>(address);
}

}  // namespace

// The nodes hold raw pointers into settings_ and into each other, so neither vector may change
// size afterwards. With two settings, node 0 points to node 1 and node 1 ends the list with null.
SettingsList::SettingsList(std::vector<Setting> settings) : settings_(std::move(settings)) {
    nodes_.resize(settings_.size());
    for (std::size_t i = 0; i < settings_.size(); ++i) {
        nodes_[i].key = settings_[i].key.c_str();
        nodes_[i].value = settings_[i].value.c_str();
        nodes_[i].next = i + 1 < settings_.size() ? &nodes_[i + 1] : nullptr;
    }
}

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    // dlopen searches the library path for a bare name; the user means a file here.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW binds functions at load time, so an unresolved one fails here and not in the middle
    // of a paint.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw RenderError(ExitStatus::PluginUnusable,
                          OneLine("cannot load plug-in " + path + ": " +
                                  (reason != nullptr ? reason : "unknown reason")));
    }
    try {
        createObject_ = Resolve<CreateObjectFunction>(handle_, "PVW_CreateObject", path_);
        paintImage_ = Resolve<PaintImageFunction>(handle_, "PVW_PaintImage", path_);
        releaseObject_ = Resolve<ReleaseObjectFunction>(handle_, "PVW_ReleaseObject", path_);
        // The loader, not the host, runs the entry point; it is resolved only to check that the
        // library has the whole export table a driver's dialog expects.
        (void)Resolve<DllMainFunction>(handle_, "DllMain", path_);
    } catch (...) {
        // The destructor does not run for a half-built object, so the handle is closed here before
        // the error travels on.
        dlclose(handle_);
        throw;
    }
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

PreviewObject::PreviewObject(const PluginLibrary& library) : library_(library) {
    object_ = library_.createObject()();
    if (object_ == nullptr) {
        throw RenderError(ExitStatus::PluginUnusable,
                          "plug-in " + library_.path() + " made no preview object");
    }
}

PreviewObject::~PreviewObject() { library_.releaseObject()(object_); }

int PreviewObject::Paint(SettingsList& settings, HDC target) {
    return library_.paintImage()(object_, settings.head(), target);
}

std::string DefaultPluginPath() {
    std::string executable(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
    // readlink adds no terminator and cuts long paths without an error, so a result that fills the
    // buffer counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) {
        return "libpvwpreview.so";
    }
    executable.resize(static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    // "/opt/x/pvw-render" keeps "/opt/x/". Without a slash, npos + 1 wraps to 0 and only the bare
    // file name is left.
    return executable.substr(0, slash + 1) + "libpvwpreview.so";
}

}  // namespace pvw::render
