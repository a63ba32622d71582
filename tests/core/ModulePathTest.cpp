// MoxCommon::GetInterface through MOX_MODULE_PATH: the folders in order, in each the
// modules (lib*.so; *.dll on Windows) that know the class, before the registry; unset,
// nothing changes.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include "TempHive.h"
#include "TestObject.h"
#include "compat/loader.h"
#include "compat/module.h"
#include "compat/path.h"
#include "mox/MoxCommon.h"
#include "mox/MoxLogger.h"

namespace {

namespace fs = std::filesystem;

// Creates the test class from copies of its server placed in temporary folders, with
// MOX_MODULE_PATH as the only way to find them. The registry hive stays empty, so a successful
// creation proves that the folder search worked. Each test lays out folders, sets the variable,
// calls Create and then asks which file the object's code came from. TearDown removes the
// variable, because the environment is shared by the whole process.
const std::string kServerName = "libMoxTestServer" + std::string(compat::kModuleSuffix);

void SetModulePath(const std::string& list) {
#ifdef _WIN32
    _putenv_s("MOX_MODULE_PATH", list.c_str());  // "" removes it
#else
    // An empty list removes the variable instead of setting it to empty text, which matches what
    // _putenv_s does on Windows.
    if (list.empty())
        unsetenv("MOX_MODULE_PATH");
    else
        setenv("MOX_MODULE_PATH", list.c_str(), 1);
#endif
}

// The folders as MOX_MODULE_PATH lists them.
std::string List(std::initializer_list<std::string> parts) {
    std::string list;
    for (const std::string& part : parts)
        list += (list.empty() ? "" : std::string(1, compat::kPathListSeparator)) + part;
    return list;
}

std::string Utf8(const fs::path& path) { return compat::Utf8FromPath(path); }

// The file the code at `address` comes from.
fs::path ModuleFileOf(const void* address) {
    wchar_t name[4096];
    const DWORD n = GetModuleFileNameW(compat_ModuleFromAddress(address), name, 4096);
    // A return of 0 means failure and 4096 means the name filled the buffer and was cut, so both
    // give an empty path.
    return n > 0 && n < 4096 ? compat::PathFromUtf8(compat::ToUtf8(std::wstring(name, n))) : fs::path();
}

class ModulePathTest : public ::testing::Test {
protected:
    void TearDown() override { SetModulePath(""); }

    // A copy of the test server in a new folder under the test's folder.
    fs::path ServerIn(const std::string& folder) {
        fs::path dir = root.Path() / folder;
        fs::create_directories(dir);
        // The copy keeps the name kServerName in each folder, so only the folder tells two servers
        // apart.
        fs::copy_file(MOX_TEST_SERVER, dir / kServerName, fs::copy_options::overwrite_existing);
        return dir;
    }
    fs::path EmptyFolder(const std::string& folder) {
        fs::path dir = root.Path() / folder;
        fs::create_directories(dir);
        return dir;
    }
    HRESULT Create(ITestThing** thing) {
        return MoxCommon::GetInterface(CLSID_TestThing, nullptr, 0, IID_ITestThing, reinterpret_cast<void**>(thing));
    }
    // The file the object's code comes from.
    static fs::path ModuleOf(ITestThing* thing) { return ModuleFileOf(*reinterpret_cast<void**>(thing)); }
    static bool IsLoaded(const fs::path& file) {
        for (const std::string& loaded : compat::LoadedModulePaths()) {
            std::error_code ec;
            // Comparing files instead of text accepts different spellings of one path. The error
            // code keeps entries that are not real files from throwing; they simply do not match.
            if (fs::equivalent(compat::PathFromUtf8(loaded), file, ec)) return true;
        }
        return false;
    }

    moxtest::TempHive hive;  // empty: nothing is registered
    moxtest::TempDir root;
};

TEST_F(ModulePathTest, UnsetFindsNothingAndSaysWhatToDo) {
    SetModulePath("");
    // Starts non-null so that the check below proves the failed call cleared it.
    ITestThing* thing = reinterpret_cast<ITestThing*>(0x1);
    EXPECT_EQ(Create(&thing), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(thing, nullptr);
    wchar_t last[512];
    MoxGetDefaultLogger()->GetLastMessage(last, 512);
    EXPECT_NE(std::wstring(last).find(L"is not registered: run moxhost register, or set MOX_MODULE_PATH to the "
                                      L"folder of libMoxSource.so"),
              std::wstring::npos);
}

TEST_F(ModulePathTest, FoldersAreAskedInOrderAndFilesThatAreNoModulesAreSkipped) {
    const fs::path empty = EmptyFolder("empty");
    // This name fits the module pattern but its content cannot be loaded, while README.txt does
    // not fit the pattern at all. Neither may stop the search.
    std::ofstream(empty / ("libnotes" + std::string(compat::kModuleSuffix))) << "not a shared object";
    std::ofstream(empty / "README.txt") << "no module";
    const fs::path first = ServerIn("first"), second = ServerIn("second");
    struct Case {
        std::string list;
        fs::path from;
    };
    // The first row passes over a folder without a usable module, the second over a missing one.
    // The first and last rows expect the same server with another order of folders, so position in
    // the list decides and not the folder's name.
    const Case cases[] = {
        {List({Utf8(empty), Utf8(second)}), second},
        {List({"", "", Utf8(root.Path() / "missing"), Utf8(first), Utf8(second), ""}), first},
        {List({Utf8(second), Utf8(first)}), second},
    };
    for (const Case& c : cases) {
        SetModulePath(c.list);
        ITestThing* thing = nullptr;
        ASSERT_EQ(Create(&thing), S_OK) << c.list;
        EXPECT_EQ(thing->Answer(), 42);
        // Both servers answer 42, so only the file behind the object shows which folder was used.
        // Servers loaded for earlier rows must not win over the order of the current list.
        EXPECT_TRUE(fs::equivalent(ModuleOf(thing), c.from / kServerName)) << c.list;
        thing->Release();
    }
}

TEST_F(ModulePathTest, AFolderWithoutTheClassFallsBackToTheRegistryResult) {
    const fs::path empty = EmptyFolder("nothing-here");
    SetModulePath(Utf8(empty));
    ITestThing* thing = nullptr;
    // An existing folder without modules gives the same code as no folder at all, since the empty
    // registry has the last word.
    EXPECT_EQ(Create(&thing), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(thing, nullptr);
}

// An install's lib/ holds the platform's own libraries beside the modules; a second copy
// of a library the process already runs is never loaded from there.
TEST_F(ModulePathTest, CopiesOfLoadedLibrariesAreNotLoaded) {
    const fs::path platform = ModuleFileOf(reinterpret_cast<const void*>(&MoxCommon::CreateGuid));
    ASSERT_FALSE(platform.empty());
    const fs::path dir = ServerIn("install-lib");
    // Puts a copy of the running platform library beside the server, under its own file name.
    // Loading it could bring a second set of the library's static data into the process.
    fs::copy_file(platform, dir / platform.filename());
    SetModulePath(Utf8(dir));
    ITestThing* thing = nullptr;
    ASSERT_EQ(Create(&thing), S_OK);
    EXPECT_TRUE(fs::equivalent(ModuleOf(thing), dir / kServerName));
    thing->Release();
    // The positive check shows that IsLoaded does find files in this folder, so the negative one
    // below carries weight.
    EXPECT_TRUE(IsLoaded(dir / kServerName));
    EXPECT_FALSE(IsLoaded(dir / platform.filename()));
}

}  // namespace
