// MoxCommon::GetInterface through the registry: a registered test server is loaded
// once and creates its class; every failure leaves nothing to release and is logged.
#include <gtest/gtest.h>
#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>
#include "TempHive.h"
#include "TestObject.h"
#include "compat/loader.h"
#include "mox/MoxCommon.h"
#include "mox/MoxLogger.h"

namespace {

using EntryPoint = HRESULT (*)();

// Creates COM objects from a real server library through registry entries and checks the results,
// the object counts and the log. The fixture's hive exists before SetUp loads the server and has
// it register itself, and TearDown unloads it, so objects must be released inside each test. Tests
// call the server's exports through Entry and redirect a class to another file with SetServerPath.
// GetInterface then reads those entries, loads the file named there and asks it for the class.
class GetInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string loadError;
        server = compat::LoadModule(MOX_TEST_SERVER, &loadError);
        ASSERT_NE(server, nullptr) << loadError;
        // A fatal failure here or above skips the test body, but TearDown still runs, which is why
        // it checks server for null.
        ASSERT_EQ(Entry("DllRegisterServer")(), S_OK);
    }
    void TearDown() override {
        if (server) compat::UnloadModule(server);
    }
    // The cast fits only exports that take no arguments and return an HRESULT, such as
    // DllRegisterServer and DllCanUnloadNow.
    EntryPoint Entry(const char* name) { return reinterpret_cast<EntryPoint>(compat::ModuleSymbol(server, name)); }

    // Points the class's InprocServer32 at another file.
    static void SetServerPath(REFCLSID clsid, const std::string& path) {
        wchar_t text[39];
        StringFromGUID2(clsid, text, 39);
        const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
        const std::wstring value = compat::FromUtf8(path);
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        // The null value name writes the key's default value, where COM looks for the server's
        // path. The size is in bytes and includes the terminating null, so it scales with the
        // width of wchar_t.
        RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
    }
    static std::wstring LastLog() {
        wchar_t buffer[1024];
        MoxGetDefaultLogger()->GetLastMessage(buffer, 1024);
        return buffer;
    }

    moxtest::TempHive hive;
    void* server = nullptr;
};

TEST_F(GetInterfaceTest, CreatesARegisteredClassFromItsServer) {
    ITestThing* first = nullptr;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_TestThing, nullptr, 0, IID_ITestThing, reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Answer(), 42);
    EXPECT_EQ(Entry("DllCanUnloadNow")(), S_FALSE);  // the object keeps its server busy
    ITestThing* second = nullptr;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_TestThing, nullptr, 0, IID_ITestThing, reinterpret_cast<void**>(&second)),
              S_OK);
    // The first object is still held here. A second copy of the library would keep its own count
    // and answer 1.
    EXPECT_EQ(second->LiveObjects(), 2);  // one loaded copy of the server made both
    first->Release();
    second->Release();
    // With both references gone the server reports that it may be unloaded.
    EXPECT_EQ(Entry("DllCanUnloadNow")(), S_OK);
}

// Windows tells a loaded DLL about every thread that starts and ends; the server must
// still know its own file afterwards, or registering fails.
TEST_F(GetInterfaceTest, ServerRegistersAgainAfterAThreadHasEnded) {
    std::thread([] {}).join();
    EXPECT_EQ(Entry("DllRegisterServer")(), S_OK);
    void* out = nullptr;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_TestThing, nullptr, 0, IID_ITestThing, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
}

TEST_F(GetInterfaceTest, FailuresLeaveTheOutPointerNullAndAreLogged) {
    // Each redirected class fails at a different stage: this file cannot be loaded, while the next
    // one loads but offers no factory for its class.
    SetServerPath(CLSID_TestFailing, "/nonexistent/libNothing.so");
    SetServerPath(CLSID_TestAbsent, MOX_TEST_SERVER);  // the server does not know this class
    const GUID kUnregistered = MoxCommon::CreateGuid();
    struct Case {
        // The classes and interfaces are held by address, so kUnregistered must outlive the table.
        const GUID* clsid;
        const IID* iid;
        HRESULT hr;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {&kUnregistered, &IID_ITestThing, REGDB_E_CLASSNOTREG, L"is not registered"},
        {&CLSID_TestFailing, &IID_ITestThing, CO_E_DLLNOTFOUND, L"cannot load /nonexistent/libNothing.so"},
        {&CLSID_TestAbsent, &IID_ITestThing, CLASS_E_CLASSNOTAVAILABLE, L"has no factory"},
        {&CLSID_TestThing, &IID_IClassFactory, E_NOINTERFACE, nullptr},
    };
    for (const Case& c : cases) {
        // A non-null start value shows that the failing call itself clears the pointer; starting
        // from null would prove nothing.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(MoxCommon::GetInterface(*c.clsid, nullptr, 0, *c.iid, &out), c.hr);
        EXPECT_EQ(out, nullptr);
        // The unsupported interface has no expected message, so its row skips the log check.
        if (c.logged) {
            EXPECT_NE(LastLog().find(c.logged), std::wstring::npos) << compat::ToUtf8(LastLog());
        }
    }
    EXPECT_EQ(MoxCommon::GetInterface(CLSID_TestThing, nullptr, 0, IID_ITestThing, nullptr), E_POINTER);
    EXPECT_EQ(Entry("DllCanUnloadNow")(), S_OK);  // the failed query left no object behind
}

TEST_F(GetInterfaceTest, ServersWithLongPathsRegisterAndLoadWhole) {
    moxtest::TempDir dir;
    std::filesystem::path folder = dir.Path();
    // Six folder names of 60 characters with their separators add 366 characters, well past the
    // 260 of MAX_PATH, while each name stays within the usual 255 limit for a single component.
    for (int i = 0; i < 6; ++i) folder /= std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / "libMoxTestServer.so";
    std::filesystem::copy_file(MOX_TEST_SERVER, copy);
    ASSERT_GT(copy.string().size(), 360u);
    std::string loadError;
    compat::LoadedModule module = compat::LoadModule(copy.c_str(), &loadError);
    ASSERT_NE(module, nullptr) << loadError;
    // Registering from the copy replaces the path that SetUp stored for the class, so the creation
    // below goes through the long path.
    ASSERT_EQ(reinterpret_cast<EntryPoint>(compat::ModuleSymbol(module, "DllRegisterServer"))(), S_OK);
    HKEY key = nullptr;
    wchar_t text[39];
    StringFromGUID2(CLSID_TestThing, text, 39);
    const std::wstring path = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t value[1024] = {};
    // The query takes the buffer size in bytes, not characters, and writes back the size of the
    // data.
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    // Comparing the whole text catches a path cut short while registering, which a successful
    // return code alone would not reveal.
    EXPECT_EQ(compat::ToUtf8(value), copy.string());
    ITestThing* thing = nullptr;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_TestThing, nullptr, 0, IID_ITestThing, reinterpret_cast<void**>(&thing)),
              S_OK);
    EXPECT_EQ(thing->Answer(), 42);
    thing->Release();
}

TEST_F(GetInterfaceTest, ServerWithoutEntryPointIsAnErrorInTheLibrary) {
    // The address of any function in a library identifies its module, so the platform library is
    // found without knowing its file name.
    const HMODULE platform = compat_ModuleFromAddress(reinterpret_cast<const void*>(&MoxCommon::CreateGuid));
    wchar_t path[4096];
    ASSERT_GT(GetModuleFileNameW(platform, path, 4096), 0u);
    SetServerPath(CLSID_TestFailing, compat::ToUtf8(path));  // the platform library exports no DllGetClassObject
    void* out = nullptr;
    // This library does load, so the result differs from the CO_E_DLLNOTFOUND given for a missing
    // file.
    EXPECT_EQ(MoxCommon::GetInterface(CLSID_TestFailing, nullptr, 0, IID_ITestThing, &out), CO_E_ERRORINDLL);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
