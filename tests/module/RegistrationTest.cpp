// DllMain's reason codes and self-registration on a private hive: the key layout,
// the recursive removal, and writes that fail.
#include <gtest/gtest.h>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>
#include "TempHive.h"
#include "TestTable.h"
#include "server/ModuleState.h"
#include "server/Registration.h"
#include "server/Server.h"
#ifndef _WIN32
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using moxtest::kTestTable;

std::wstring KeyOf(REFCLSID clsid, const wchar_t* below = nullptr) {
    wchar_t text[39];
    StringFromGUID2(clsid, text, 39);
    std::wstring path = std::wstring(L"CLSID\\") + text;
    return below ? path + L"\\" + below : path;
}

bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value's text and its byte count, or "<missing>".
std::wstring Text(const std::wstring& path, const wchar_t* name, DWORD* bytes = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<missing>";
    wchar_t buffer[1100] = {};
    DWORD size = sizeof buffer, type = 0;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (bytes) *bytes = size;
    return rc == ERROR_SUCCESS && type == REG_SZ ? buffer : L"<missing>";
}

void CreateKey(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class RegistrationTest : public ::testing::Test {
protected:
    void TearDown() override { DllMain(handle, DLL_PROCESS_ATTACH, nullptr); }
    HMODULE handle = moxserver::ModuleHandle();
    moxtest::TempHive hive;
};

TEST_F(RegistrationTest, DllMainRecordsTheHandleOnProcessAttachOnly) {
    ASSERT_NE(handle, nullptr);  // the load hook reported this program itself
    HMODULE other = reinterpret_cast<HMODULE>(0x1000);
    struct Case {
        DWORD reason;
        HMODULE given;
        HMODULE after;
    };
    const Case cases[] = {
        {DLL_THREAD_DETACH, other, handle},   {DLL_THREAD_ATTACH, other, handle},  // threads leave the handle alone
        {DLL_PROCESS_DETACH, other, nullptr}, {DLL_THREAD_ATTACH, other, nullptr},
        {DLL_PROCESS_ATTACH, handle, handle}, {77, other, handle},  // unknown reasons change nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DllMain(c.given, c.reason, nullptr), TRUE) << c.reason;
        EXPECT_EQ(moxserver::ModuleHandle(), c.after) << c.reason;
    }
}

TEST_F(RegistrationTest, RegisterWritesEveryRowsKeys) {
    ASSERT_EQ(moxserver::ServerRegister(kTestTable), S_OK);
    wchar_t self[1024];
    ASSERT_GT(GetModuleFileNameW(handle, self, 1024), 0u);
    for (const GUID* clsid : {&CLSID_TestThing, &CLSID_TestFailing}) {
        EXPECT_EQ(Text(KeyOf(*clsid), nullptr), L"MoxCommon Component");
        EXPECT_EQ(Text(KeyOf(*clsid, L"InprocServer32"), nullptr), self);
        DWORD bytes = 0;
        EXPECT_EQ(Text(KeyOf(*clsid, L"InprocServer32"), L"ThreadingModel", &bytes), L"Both");
        EXPECT_EQ(bytes, 5 * sizeof(wchar_t));  // the terminating NUL counts
    }
    EXPECT_EQ(moxserver::ServerRegister(kTestTable), S_OK);  // again: same keys, no error
}

TEST_F(RegistrationTest, RegisterWithoutModuleHandleFailsAndWritesNothing) {
    DllMain(handle, DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(moxserver::ServerRegister(kTestTable), E_FAIL);
    EXPECT_FALSE(KeyExists(KeyOf(CLSID_TestThing)));
    DllMain(handle, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(moxserver::ServerRegister(kTestTable), S_OK);
}

// The loader tells a DLL about every thread that starts and ends; registering after a
// worker thread has ended must still find the module's own path.
TEST_F(RegistrationTest, RegisterWorksAfterAThreadHasEnded) {
    std::thread worker([this] {
        DllMain(handle, DLL_THREAD_ATTACH, nullptr);
        DllMain(handle, DLL_THREAD_DETACH, nullptr);
    });
    worker.join();
    EXPECT_EQ(moxserver::ModuleHandle(), handle);
    EXPECT_EQ(moxserver::ServerRegister(kTestTable), S_OK);
    EXPECT_TRUE(KeyExists(KeyOf(CLSID_TestThing, L"InprocServer32")));
}

TEST_F(RegistrationTest, UnregisterRemovesTheWholeTreeAndNothingElse) {
    EXPECT_EQ(moxserver::ServerUnregister(kTestTable), S_OK);  // nothing there yet
    ASSERT_EQ(moxserver::ServerRegister(kTestTable), S_OK);
    CreateKey(KeyOf(CLSID_TestThing, L"A\\B\\C"));
    CreateKey(KeyOf(CLSID_TestThing, L"Z"));
    CreateKey(KeyOf(CLSID_TestAbsent, L"InprocServer32"));
    EXPECT_EQ(moxserver::ServerUnregister(kTestTable), S_OK);
    EXPECT_FALSE(KeyExists(KeyOf(CLSID_TestThing)));
    EXPECT_FALSE(KeyExists(KeyOf(CLSID_TestFailing)));
    EXPECT_TRUE(KeyExists(KeyOf(CLSID_TestAbsent, L"InprocServer32")));
    EXPECT_TRUE(KeyExists(L"CLSID"));
}

#ifndef _WIN32
// Writes that fail, made so from outside the POSIX hive (the Windows registry offers no
// such handle on its writes).
// Runs SQL on the hive file from outside (to make some writes fail).
void OnHive(const moxtest::TempHive& hive, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(hive.File().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(RegistrationTest, UnregisterStopsAtASubkeyThatCannotGo) {
    ASSERT_EQ(moxserver::ServerRegister(kTestTable), S_OK);
    CreateKey(KeyOf(CLSID_TestThing, L"Stuck"));
    OnHive(hive,
           "CREATE TRIGGER stuck BEFORE DELETE ON keys WHEN OLD.name = 'Stuck' "
           "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    EXPECT_EQ(moxserver::ServerUnregister(kTestTable), moxserver::SELFREG_E_CLASS);  // ends, and says so
    EXPECT_TRUE(KeyExists(KeyOf(CLSID_TestThing, L"Stuck")));
    EXPECT_FALSE(KeyExists(KeyOf(CLSID_TestFailing)));  // the other row still went
}

TEST_F(RegistrationTest, RegisterReportsAWriteThatFails) {
    OnHive(hive,
           "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
           " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
           "CREATE TABLE IF NOT EXISTS \"values\"(key_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
           " type INTEGER NOT NULL, data BLOB, PRIMARY KEY(key_id, name));"
           "CREATE TRIGGER full BEFORE INSERT ON \"values\" BEGIN SELECT RAISE(ABORT, 'full'); END;");
    EXPECT_EQ(moxserver::ServerRegister(kTestTable), moxserver::SELFREG_E_CLASS);
    EXPECT_EQ(Text(KeyOf(CLSID_TestThing, L"InprocServer32"), nullptr), L"<missing>");
}

// Several processes registering and unregistering the same classes at once: every
// call succeeds (each class's keys change in one transaction, the others wait), and
// the hive ends with each class either whole or absent. (The hive's own locking: on
// Windows the system's registry does this.)
TEST_F(RegistrationTest, ParallelProcessesRegisterAndUnregisterWithoutFailing) {
    constexpr int kProcesses = 8, kRounds = 30;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(120);  // a wedged child ends instead of hanging the suite
            close(start[1]);
            char go = 0;
            if (read(start[0], &go, 1) != 0) _exit(100);  // all begin together, when the pipe closes
            int failures = 0;
            for (int round = 0; round < kRounds; ++round) {
                const bool unregister = (round + p) % 2 == 1;
                if (FAILED(unregister ? moxserver::ServerUnregister(kTestTable)
                                      : moxserver::ServerRegister(kTestTable)))
                    ++failures;
            }
            _exit(failures);
        }
        children.push_back(child);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "a child was ended by signal " << WTERMSIG(status);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "failed calls in one child";
        }
    }
    wchar_t self[1024];
    ASSERT_GT(GetModuleFileNameW(handle, self, 1024), 0u);
    for (const GUID* clsid : {&CLSID_TestThing, &CLSID_TestFailing}) {
        if (!KeyExists(KeyOf(*clsid))) continue;
        EXPECT_EQ(Text(KeyOf(*clsid), nullptr), L"MoxCommon Component");
        EXPECT_EQ(Text(KeyOf(*clsid, L"InprocServer32"), nullptr), self);
        EXPECT_EQ(Text(KeyOf(*clsid, L"InprocServer32"), L"ThreadingModel"), L"Both");
    }
}

TEST_F(RegistrationTest, AFailedRegistrationKeepsNoKeyOfTheClass) {
    OnHive(hive,
           "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
           " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
           "CREATE TABLE IF NOT EXISTS \"values\"(key_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
           " type INTEGER NOT NULL, data BLOB, PRIMARY KEY(key_id, name));"
           "CREATE TRIGGER noserver BEFORE INSERT ON keys WHEN NEW.name = 'InprocServer32' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(moxserver::ServerRegister(kTestTable), moxserver::SELFREG_E_CLASS);
    EXPECT_FALSE(KeyExists(KeyOf(CLSID_TestThing)));  // not the class key without its server key
}
#endif  // the POSIX hive's cases

}  // namespace
