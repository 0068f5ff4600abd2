#include "tools/host/program_folder.h"

#include <windows.h>

#include "tools/host/text_encoding.h"

namespace pvw::host {

std::string ProgramFolder() {
    // GetModuleFileNameW fills the whole buffer when the path is cut: grow it until it is not.
    WideString path(260, WCHAR(0));
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return "";  // longer than any path Windows allows
        path.resize(path.size() * 2);
    }
    std::size_t errorOffset = 0;
    const std::optional<std::string> text = Utf16ToUtf8(path, errorOffset);
    if (!text) return "";
    const std::size_t separator = text->find_last_of("/\\");
    return separator == std::string::npos ? "" : text->substr(0, separator + 1);
}

}  // namespace pvw::host
