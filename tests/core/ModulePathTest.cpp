// MoxCommon::GetInterface through MOX_MODULE_PATH: the folders in order, in each the
// lib*.so modules that know the class, before the registry; unset, nothing changes.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "TempHive.h"
#include "TestObject.h"
#include "mox/MoxCommon.h"
#include "mox/MoxLogger.h"

namespace {

namespace fs = std::filesystem;

class ModulePathTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("MOX_MODULE_PATH"); }

    // A copy of the test server in a new folder under the test's folder.
    fs::path ServerIn(const std::string& folder) {
        const fs::path dir = root.Path() / folder;
        fs::create_directories(dir);
        fs::copy_file(MOX_TEST_SERVER, dir / "libMoxTestServer.so", fs::copy_options::overwrite_existing);
        return dir;
    }
    fs::path EmptyFolder(const std::string& folder) {
        const fs::path dir = root.Path() / folder;
        fs::create_directories(dir);
        return dir;
    }
    HRESULT Create(ITestThing** thing) {
        return MoxCommon::GetInterface(CLSID_TestThing, nullptr, 0, IID_ITestThing, reinterpret_cast<void**>(thing));
    }
    // The file the object's code comes from.
    static fs::path ModuleOf(ITestThing* thing) {
        Dl_info info{};
        dladdr(*reinterpret_cast<void**>(thing), &info);
        return info.dli_fname ? fs::path(info.dli_fname) : fs::path();
    }
    static bool IsLoaded(const fs::path& file) {
        struct Query { std::string path; bool found = false; } query{file.string()};
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) {
                auto* q = static_cast<Query*>(data);
                if (info->dlpi_name && q->path == info->dlpi_name) q->found = true;
                return 0;
            },
            &query);
        return query.found;
    }

    moxtest::TempHive hive;  // empty: nothing is registered
    moxtest::TempDir root;
};

TEST_F(ModulePathTest, UnsetFindsNothingAndSaysWhatToDo) {
    unsetenv("MOX_MODULE_PATH");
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
    std::ofstream(empty / "libnotes.so") << "not a shared object";
    std::ofstream(empty / "README.txt") << "no module";
    const fs::path first = ServerIn("first"), second = ServerIn("second");
    struct Case { std::string list; fs::path from; };
    const Case cases[] = {
        {empty.string() + ":" + second.string(), second},
        {"::" + (root.Path() / "missing").string() + ":" + first.string() + ":" + second.string() + ":", first},
        {second.string() + ":" + first.string(), second},
    };
    for (const Case& c : cases) {
        setenv("MOX_MODULE_PATH", c.list.c_str(), 1);
        ITestThing* thing = nullptr;
        ASSERT_EQ(Create(&thing), S_OK) << c.list;
        EXPECT_EQ(thing->Answer(), 42);
        EXPECT_EQ(ModuleOf(thing), c.from / "libMoxTestServer.so") << c.list;
        thing->Release();
    }
}

TEST_F(ModulePathTest, AFolderWithoutTheClassFallsBackToTheRegistryResult) {
    const fs::path empty = EmptyFolder("nothing-here");
    setenv("MOX_MODULE_PATH", empty.c_str(), 1);
    ITestThing* thing = nullptr;
    EXPECT_EQ(Create(&thing), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(thing, nullptr);
}

// An install's lib/ holds the platform's own libraries beside the modules; a second copy
// of a library the process already runs is never loaded from there.
TEST_F(ModulePathTest, CopiesOfLoadedLibrariesAreNotLoaded) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&MoxCommon::CreateGuid), &info), 0);
    const fs::path dir = ServerIn("install-lib");
    fs::copy_file(info.dli_fname, dir / fs::path(info.dli_fname).filename());
    setenv("MOX_MODULE_PATH", dir.c_str(), 1);
    ITestThing* thing = nullptr;
    ASSERT_EQ(Create(&thing), S_OK);
    EXPECT_EQ(ModuleOf(thing), dir / "libMoxTestServer.so");
    thing->Release();
    EXPECT_TRUE(IsLoaded(dir / "libMoxTestServer.so"));
    EXPECT_FALSE(IsLoaded(dir / fs::path(info.dli_fname).filename()));
}

}  // namespace
