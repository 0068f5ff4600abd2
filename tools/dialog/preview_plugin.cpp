#include "preview_plugin.h"

#include <cstring>
#include <vector>

namespace {

// The folder of the module this code is linked into, with its trailing backslash: the program's
// own folder here, the driver's folder when the same code runs inside a driver's user-interface
// DLL. Empty when Windows cannot say.
std::wstring OwnFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&OwnFolder), &self)) {
        return std::wstring();
    }
    // GetModuleFileNameW cuts a path that does not fit and then fills the whole buffer.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            std::wstring file(path.data(), length);
            return file.substr(0, file.find_last_of(L'\\') + 1);
        }
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}

std::wstring SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length != 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L'.')) {
        message.pop_back();
    }
    return message + L" (error " + std::to_wstring(error) + L")";
}

template <typename Function>
bool FindExport(HMODULE module, const char* name, Function& function) {
    // GetProcAddress hands out every export as FARPROC; the header's type says how to call it.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

}  // namespace

bool LoadPreviewPlugin(PreviewPlugin& plugin, std::wstring& message) {
    plugin = PreviewPlugin();
    const std::wstring folder = OwnFolder();
    if (folder.empty()) {
        message =
            L"cannot find the folder of the preview plug-in " + std::wstring(kPreviewPluginFile);
        return false;
    }
    const std::wstring path = folder + kPreviewPluginFile;
    // A full path, and the plug-in's own imports looked for in its folder and in System32 only:
    // neither the current folder nor PATH can slip another DLL of the same name in.
    plugin.module = LoadLibraryExW(path.c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (plugin.module == nullptr) {
        message =
            L"cannot load the preview plug-in " + path + L": " + SystemMessage(GetLastError());
        return false;
    }
    const char* missing = nullptr;
    if (!FindExport(plugin.module, "PVW_CreateObject", plugin.createObject)) {
        missing = "PVW_CreateObject";
    } else if (!FindExport(plugin.module, "PVW_PaintImage", plugin.paintImage)) {
        missing = "PVW_PaintImage";
    } else if (!FindExport(plugin.module, "PVW_ReleaseObject", plugin.releaseObject)) {
        missing = "PVW_ReleaseObject";
    }
    if (missing != nullptr) {
        message = L"the preview plug-in " + path + L" lacks the function " +
                  std::wstring(missing, missing + strlen(missing));
        FreePreviewPlugin(plugin);
        return false;
    }
    return true;
}

void FreePreviewPlugin(PreviewPlugin& plugin) {
    if (plugin.module != nullptr) FreeLibrary(plugin.module);
    plugin = PreviewPlugin();
}
