// The folder of the running program, and GetModuleFileNameW that the kit finds it with: the full
// path of the program or of a loaded library, cut to the caller's buffer as Windows cuts it.
#include "tools/host/program_folder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "tools/host/text_encoding.h"

namespace pvw::host {
namespace {

std::string Utf8(const WideString& text) {
    std::size_t offset = 0;
    return Utf16ToUtf8(text, offset).value();
}

WideString Wide(const std::string& text) {
    std::size_t offset = 0;
    return Utf8ToUtf16(text, offset).value();
}

const std::string kProgram = std::filesystem::read_symlink("/proc/self/exe").string();

TEST(ProgramFolderTest, IsTheFolderOfTheRunningProgramWithItsSeparator) {
    EXPECT_EQ(ProgramFolder(), std::filesystem::path(kProgram).parent_path().string() + "/");
}

TEST(ModuleFileNameTest, GivesTheFullPathOfTheProgramAndOfALoadedLibrary) {
    WCHAR buffer[4096];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    EXPECT_EQ(Utf8(WideString(buffer, length)), kProgram);
    EXPECT_EQ(buffer[length], 0);

    // Loaded by a relative path, named by its full one.
    const std::filesystem::path fixture = PVW_FIXTURE_PLUGIN;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(fixture.parent_path());
    const HMODULE module = LoadLibraryW(Wide("./" + fixture.filename().string()).c_str());
    std::filesystem::current_path(previous);
    ASSERT_NE(module, nullptr);
    const DWORD moduleLength = GetModuleFileNameW(module, buffer, 4096);
    EXPECT_EQ(Utf8(WideString(buffer, moduleLength)), std::filesystem::canonical(fixture).string());
    EXPECT_TRUE(FreeLibrary(module));
}

// File names are bytes: UTF-8 ones read as such, a byte that is no UTF-8 as U+FFFD.
TEST(ModuleFileNameTest, ReadsTheFileNameAsUtf8) {
    struct NameCase {
        std::string file;
        std::u16string expected;
    };
    const NameCase cases[] = {
        {"pr\xC3\xBC"
         "fung \xE2\x82\xAC\xF0\x9D\x84\x9E.so",
         u"pr\u00FCfung \u20AC\U0001D11E.so"},
        {"bad\xFF"
         "byte\xC0\xAF"
         "cut\xE2\x82.so",
         u"bad\uFFFDbyte\uFFFD\uFFFDcut\uFFFD\uFFFD.so"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pvw-host-names-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string prefix = Utf8(Wide(std::filesystem::canonical(folder).string() + "/"));
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path copy = folder / c.file;
        std::filesystem::copy_file(PVW_FIXTURE_PLUGIN, copy);
        // Loaded with the system's loader: LoadLibraryW cannot name a file that is not UTF-8.
        void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        Dl_info info{};
        ASSERT_NE(dladdr(dlsym(library, "PVW_PaintImage"), &info), 0);
        WCHAR buffer[4096];
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(info.dli_fbase), buffer, 4096);
        EXPECT_EQ(WideString(buffer, length), Wide(prefix) + c.expected);
        dlclose(library);
    }
    std::filesystem::remove_all(folder);
}

TEST(ModuleFileNameTest, CutsThePathToTheBufferWithItsNul) {
    const WideString full = Wide(kProgram);
    for (const DWORD size : {DWORD{1}, DWORD{5}, static_cast<DWORD>(full.size())}) {
        SCOPED_TRACE(size);
        WideString buffer(size + 1, u'#');
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), size), size);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(buffer.substr(0, size - 1), full.substr(0, size - 1));
        EXPECT_EQ(buffer[size - 1], 0);
        EXPECT_EQ(buffer[size], u'#') << "written past the buffer";
    }
    // One more unit holds it whole.
    WideString buffer(full.size() + 1, u'#');
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())),
              full.size());
    EXPECT_EQ(buffer.substr(0, full.size()), full);
}

TEST(ModuleFileNameTest, RefusesAHandleOfNoModule) {
    int notAModule = 0;
    WCHAR buffer[64];
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&notAModule), buffer, 64), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
}  // namespace pvw::host
