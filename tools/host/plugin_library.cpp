/*
 * Loads the plug-in, finds its exports and runs a preview object through them. PluginLibrary turns
 * the path into UTF-16, loads the module and resolves each export before its constructor returns,
 * so a finished object has no null function pointer. PreviewObject then calls through those
 * pointers to create, paint and release. Failures to load, resolve or create are thrown as
 * PluginError.
 */
#include "tools/host/plugin_library.h"

#include "tools/host/text_encoding.h"

namespace pvw::host {

namespace {

#if defined(_WIN32)
constexpr std::string_view kCurrentFolder = ".\\";
#else
constexpr std::string_view kCurrentFolder = "./";
#endif

// Messages are one line, whatever the path holds.
std::string Shown(std::string_view path) {
    std::string shown(path);
    for (char& c : shown) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return shown;
}

std::string WhyNotLoaded(DWORD error) {
    switch (error) {
        case ERROR_MOD_NOT_FOUND:
            return "the file, or a library it needs, is missing";
        case ERROR_PROC_NOT_FOUND:
            return "a function it imports is missing";
        case ERROR_BAD_EXE_FORMAT:
            return "not a library for this system";
        case ERROR_DLL_INIT_FAILED:
            return "its DllMain refused to start";
        default:
            return "error " + std::to_string(error);
    }
}

template <typename Function>
Function Resolve(HMODULE module, const char* name, const std::string& path) {
    const FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) {
        throw PluginError("plug-in " + Shown(path) + " lacks the export " + name);
    }
    // FARPROC stands for any function: each export is called with its own type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

}  // namespace

PluginLibrary::PluginLibrary(std::string_view path) : path_(path) {
    const bool namesFolder = path.find_first_of("/\\") != std::string_view::npos;
    // A bare "preview.dll" becomes ".\preview.dll" on Windows. path_ keeps the caller's spelling,
    // which is what messages show.
    const std::string file = namesFolder ? path_ : std::string(kCurrentFolder) + path_;
    std::size_t errorOffset = 0;
    const std::optional<WideString> wide = Utf8ToUtf16(file, errorOffset);
    if (!wide) throw PluginError("cannot load plug-in " + Shown(path_) + ": its path is not UTF-8");
    module_ = LoadLibraryW(wide->c_str());
    if (module_ == nullptr) {
        throw PluginError("cannot load plug-in " + Shown(path_) + ": " +
                          WhyNotLoaded(GetLastError()));
    }
    // A constructor that throws gets no destructor call, so the module has to be freed here if an
    // export is missing; the error then goes on to the caller.
    try {
        createObject_ = Resolve<CreateObjectFunction>(module_, "PVW_CreateObject", path_);
        paintImage_ = Resolve<PaintImageFunction>(module_, "PVW_PaintImage", path_);
        releaseObject_ = Resolve<ReleaseObjectFunction>(module_, "PVW_ReleaseObject", path_);
        // The loader, not the host, runs the entry point; it is looked up only to check that the
        // library has the whole export table a driver's dialog expects.
        (void)Resolve<DllMainFunction>(module_, "DllMain", path_);
    } catch (...) {
        FreeLibrary(module_);
        throw;
    }
}

// module_ is never null here, since the constructor throws when loading fails.
PluginLibrary::~PluginLibrary() { FreeLibrary(module_); }

// Only a reference to the library is kept: its function pointers are needed again for painting and
// release.
PreviewObject::PreviewObject(const PluginLibrary& library) : library_(library) {
    object_ = library_.createObject()();
    if (object_ == nullptr) {
        throw PluginError("plug-in " + Shown(library_.path()) + " made no preview object");
    }
}

// Runs only for an object that was really made, because the constructor throws on null.
PreviewObject::~PreviewObject() { library_.releaseObject()(object_); }

int PreviewObject::Paint(const SettingsList& settings, HDC target) const {
    // An empty list is passed as a null head.
    return library_.paintImage()(object_, settings.head(), target);
}

}  // namespace pvw::host
