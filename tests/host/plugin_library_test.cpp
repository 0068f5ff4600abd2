// Loading a plug-in by path: the library and its four exports, one-line errors that say what is
// missing, a bare name taken as a file in the current folder, the library freed with its owner,
// and a preview object made and released with its owner. Also the loader functions of the
// platform layer the kit stands on, where they differ from a plain dynamic loader.
#include "tools/host/plugin_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/environment.h"
#include "tests/support/host_bitmap.h"
#include "tools/host/text_encoding.h"

namespace pvw::host {
namespace {

const std::string kFixture = PVW_FIXTURE_PLUGIN;
const std::string kFixtureWithoutRelease = PVW_FIXTURE_PLUGIN_WITHOUT_RELEASE;
const std::string kFixtureWithoutEntry = PVW_FIXTURE_PLUGIN_WITHOUT_ENTRY;
const std::string kUnresolvedImport = PVW_UNRESOLVED_IMPORT_LIBRARY;

// A folder of its own for one test, removed with everything in it afterwards; the current folder
// while it lives.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/pvw-host-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    std::filesystem::path previous_;
};

WideString Wide(const std::string& text) {
    std::size_t offset = 0;
    return Utf8ToUtf16(text, offset).value();
}

using LiveObjectsFunction = int (*)();

LiveObjectsFunction LiveObjects(const PluginLibrary& library) {
    return reinterpret_cast<LiveObjectsFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.module(), "FixtureLiveObjects")));
}

TEST(PluginLibraryTest, LoadsALibraryWithTheFourExports) {
    const PluginLibrary library(kFixture);
    EXPECT_EQ(library.path(), kFixture);
    ASSERT_NE(library.module(), nullptr);
    EXPECT_NE(library.createObject(), nullptr);
    EXPECT_NE(library.paintImage(), nullptr);
    EXPECT_NE(library.releaseObject(), nullptr);
    // The exports found are the library's own, called with their own types.
    PreviewImage* object = library.createObject()();
    ASSERT_NE(object, nullptr);
    test_support::HostBitmap host(3, 2);
    const SettingsList settings{{u"secretnumbering_color", u"red"}};
    EXPECT_EQ(library.paintImage()(object, settings.head(), host.dc()), 1);
    EXPECT_EQ(host.At(2, 1), RGB(40, 0, 0));
    library.releaseObject()(object);
}

struct LoadFailure {
    const char* name;
    std::string path;
    std::string message;
};

TEST(PluginLibraryTest, SaysInOneLineWhyALibraryCannotBeUsed) {
    ScratchFolder folder;
    std::ofstream(folder.Path("not-a-library.so")) << "just text\n";
    const LoadFailure cases[] = {
        {"missing file", folder.Path("absent.so"),
         "cannot load plug-in " + folder.Path("absent.so") +
             ": the file, or a library it needs, is missing"},
        {"not a library", folder.Path("not-a-library.so"),
         "cannot load plug-in " + folder.Path("not-a-library.so") +
             ": not a library for this system"},
        {"unresolved import", kUnresolvedImport,
         "cannot load plug-in " + kUnresolvedImport + ": a function it imports is missing"},
        {"missing export", kFixtureWithoutRelease,
         "plug-in " + kFixtureWithoutRelease + " lacks the export PVW_ReleaseObject"},
        // A driver's dialog expects the whole export table, the entry point included.
        {"missing entry point", kFixtureWithoutEntry,
         "plug-in " + kFixtureWithoutEntry + " lacks the export DllMain"},
        // A library on the system's search path, but not in the current folder.
        {"bare name of a system library", "libc.so.6",
         "cannot load plug-in libc.so.6: the file, or a library it needs, is missing"},
        {"path with a line break", folder.Path("absent\n.so"),
         "cannot load plug-in " + folder.Path("absent .so") +
             ": the file, or a library it needs, is missing"},
        {"path that is not UTF-8", folder.Path("\xC0\xAF.so"),
         "cannot load plug-in " + folder.Path("\xC0\xAF.so") + ": its path is not UTF-8"},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            PluginLibrary library(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const PluginError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(PluginLibraryTest, ABareNameIsAFileInTheCurrentFolder) {
    ScratchFolder folder;
    std::filesystem::copy_file(kFixture, folder.Path("plugin.so"));
    const PluginLibrary library("plugin.so");
    EXPECT_NE(library.createObject(), nullptr);
}

TEST(PluginLibraryTest, IsFreedWithItsOwner) {
    HMODULE module = nullptr;
    {
        const PluginLibrary library(kFixture);
        module = library.module();
        ASSERT_NE(GetProcAddress(module, "PVW_CreateObject"), nullptr);
    }
    // Unloaded: the handle no longer names a module.
    EXPECT_EQ(GetProcAddress(module, "PVW_CreateObject"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(PreviewObjectTest, IsMadeOnceAndReleasedWithItsOwner) {
    const PluginLibrary library(kFixture);
    const LiveObjectsFunction live = LiveObjects(library);
    ASSERT_NE(live, nullptr);
    {
        const PreviewObject object(library);
        EXPECT_NE(object.get(), nullptr);
        EXPECT_EQ(live(), 1);
        test_support::HostBitmap host(3, 2);
        const SettingsList settings{{u"secretnumbering_size", u"small"}};
        EXPECT_EQ(object.Paint(settings, host.dc()), 1);
        EXPECT_EQ(host.At(0, 0), RGB(0, 0, 60));
        EXPECT_EQ(object.Paint(SettingsList{{u"fixture_result", u"0"}}, host.dc()), 0);
        EXPECT_EQ(live(), 1);
    }
    EXPECT_EQ(live(), 0);
}

TEST(PreviewObjectTest, APluginThatMakesNoObjectIsAnError) {
    test_support::ScopedEnvironment noObject("PVW_FIXTURE_NO_OBJECT", "1");
    const PluginLibrary library(kFixture);
    try {
        PreviewObject object(library);
        ADD_FAILURE() << "made";
    } catch (const PluginError& error) {
        EXPECT_EQ(std::string(error.what()), "plug-in " + kFixture + " made no preview object");
    }
}

// The module handle is the library's load base, as Windows and the module entry have it.
TEST(LibraryLoadingTest, AModuleHandleIsTheLoadBase) {
    const HMODULE module = LoadLibraryW(Wide(kFixture).c_str());
    ASSERT_NE(module, nullptr);
    // DisableThreadLibraryCalls accepts only a loaded module's handle.
    EXPECT_TRUE(DisableThreadLibraryCalls(module));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(LibraryLoadingTest, LoadingTwiceNeedsFreeingTwice) {
    const HMODULE first = LoadLibraryW(Wide(kFixture).c_str());
    const HMODULE second = LoadLibraryW(Wide(kFixture).c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(first, "PVW_CreateObject"), nullptr);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(GetProcAddress(first, "PVW_CreateObject"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
}

// GetProcAddress reads the module's own exports, as from its export table: not the functions of
// the libraries it links (the stand-in links the platform layer), not ordinals.
TEST(LibraryLoadingTest, FindsOnlyTheModulesOwnExportsByName) {
    const HMODULE module = LoadLibraryW(Wide(kFixture).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "PVW_PaintImage"), nullptr);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(module, "CreateCompatibleDC"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(2))), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(LibraryLoadingTest, RefusesWhatNamesNoLoadedModule) {
    int notAModule = 0;
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadLibraryW(u""), nullptr);
    // An unpaired surrogate names no file of this system.
    const WCHAR unpaired[] = {u'/', 0xD800, u'.', u's', u'o', 0};
    EXPECT_EQ(LoadLibraryW(unpaired), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    for (HMODULE bogus : {static_cast<HMODULE>(nullptr), reinterpret_cast<HMODULE>(&notAModule)}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetProcAddress(bogus, "PVW_PaintImage"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(FreeLibrary(bogus));
    }
}

}  // namespace
}  // namespace pvw::host
