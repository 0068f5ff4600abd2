// The entry of the platform's tests built for Windows. The Linux build pins the fonts the tests
// know (Liberation, IPA) with its own font configuration; here the same files are added to the
// process as private fonts before any test runs, so that the same cases find the same faces. Under
// Wine the build machine's file system is drive Z:.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> FontFolders() {
    std::vector<std::wstring> folders;
    std::wstring folder;
    for (const char* c = PVW_TEST_FONT_FOLDERS;; ++c) {
        if (*c == ':' || *c == '\0') {
            if (!folder.empty()) folders.push_back(L"Z:" + folder);
            folder.clear();
            if (*c == '\0') break;
        } else {
            folder += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
        }
    }
    return folders;
}

// Adds every TrueType and OpenType file of the folders; says which folder gave none.
void AddTestFonts() {
    for (const std::wstring& folder : FontFolders()) {
        int added = 0;
        for (const wchar_t* pattern : {L"\\*.ttf", L"\\*.otf"}) {
            WIN32_FIND_DATAW found{};
            HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                const std::wstring path = folder + L"\\" + found.cFileName;
                if (AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) > 0) ++added;
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        if (added == 0) std::fwprintf(stderr, L"no test fonts added from %ls\n", folder.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    AddTestFonts();
    return RUN_ALL_TESTS();
}
