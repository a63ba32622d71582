// The registry calls over the SQLite hive: Windows result codes, case-insensitive
// names, byte-exact values, name order, deletion rules, persistence and sharing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cwchar>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "TempHive.h"
#include "compat/windows.h"

// The missing-file and missing-folder results the media reader gives keep these numbers.
static_assert(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) == MakeHResult(0x80070002u), "file not found");
// The macro puts the failure bit and facility 7 in front of the Win32 code: code 3 becomes
// 0x80070003.
static_assert(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) == MakeHResult(0x80070003u), "path not found");

namespace {

// googletest builds a new fixture object for each test, so every test starts with its own hive
// member and keys made in one test are not expected in another. The helpers work under
// HKEY_CLASSES_ROOT, and callers close the handles they get.
class RegistryTest : public ::testing::Test {
protected:
    // A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value. The test then goes on with whatever handle the call left, null if it wrote none.
    HKEY Create(const wchar_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // Returns the code unchecked, because several tests expect the open to fail with a particular
    // one.
    LONG Open(const wchar_t* path, HKEY* key) { return RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key); }
    // The size is in bytes and counts the terminating null: with a four-byte wchar_t, "x" is
    // stored as 8 bytes.
    static LONG SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)));
    }
    // Any failure reads as "<missing>", also a value larger than the 300-character buffer, so
    // tests can compare text without a separate result code.
    static std::wstring GetText(HKEY key, const wchar_t* name) {
        wchar_t buffer[300] = {};
        DWORD size = sizeof buffer;
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
            return L"<missing>";
        return buffer;
    }
    moxtest::TempHive hive;
};

TEST_F(RegistryTest, CreateMakesEveryLevelAndReopensCaseInsensitively) {
    DWORD disposition = 0;
    // Neither CLSID nor {ABC} exists yet; opening the middle level below succeeds only if this one
    // call made all three.
    HKEY key = Create(L"CLSID\\{ABC}\\InprocServer32", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    key = Create(L"clsid\\{abc}\\INPROCSERVER32", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    HKEY opened = nullptr;
    EXPECT_EQ(Open(L"Clsid\\{Abc}", &opened), ERROR_SUCCESS);
    RegCloseKey(opened);
    // The variable still holds the handle just closed, so the null check after this shows that a
    // failed open clears its output.
    EXPECT_EQ(Open(L"CLSID\\{ABD}", &opened), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(opened, nullptr);
}

TEST_F(RegistryTest, BadArgumentsGetWindowsCodes) {
    HKEY key = nullptr;
    // One character more than the 255 Windows allows in a key name.
    const std::wstring longName(256, L'x');
    struct Case {
        const wchar_t* path;
        LONG create;
    };
    // An empty level in the middle, an empty level at the front, and a level that is too long.
    const Case cases[] = {{L"a\\\\b", ERROR_INVALID_PARAMETER},
                          {L"\\a", ERROR_INVALID_PARAMETER},
                          {longName.c_str(), ERROR_INVALID_PARAMETER}};
    for (const Case& c : cases)
        EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, c.path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  c.create);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"a", 0, nullptr, 0, KEY_WRITE, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    // The address of an ordinary variable stands for a handle no registry call gave out; it has to
    // be refused with a code.
    int notAKey = 0;
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(&notAKey), L"a", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&notAKey)), ERROR_INVALID_HANDLE);
    // The predefined root may be closed with success, while a handle from a create is valid for
    // one close and unknown at the second.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    HKEY once = Create(L"once");
    EXPECT_EQ(RegCloseKey(once), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(once), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, StringValuesComeBackByteForByte) {
    HKEY key = Create(L"k");
    ASSERT_EQ(SetText(key, nullptr, L"/opt/m\u00f6x/libMoxSource.so"), ERROR_SUCCESS);
    // With no data buffer the call reports just type and size. The text has 24 characters, so with
    // a four-byte wchar_t the size is 25 * 4 = 100 bytes.
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // "" is the default too
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (std::wcslen(L"/opt/m\u00f6x/libMoxSource.so") + 1) * sizeof(wchar_t));
    std::vector<wchar_t> buffer(size / sizeof(wchar_t), L'?');
    // One byte too few, 99 for the 100 needed: the call fails and writes the full size back, so a
    // caller can grow its buffer and ask again.
    DWORD shortSize = size - 1;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &shortSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(shortSize, size);
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer.data()), L"/opt/m\u00f6x/libMoxSource.so");
    EXPECT_EQ(GetText(key, L"ThreadingModel"), L"<missing>");
    const BYTE raw[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueExW(key, L"Raw", 0, REG_BINARY, raw, sizeof raw), ERROR_SUCCESS);
    BYTE back[8] = {};
    // The size goes in as the buffer's capacity, 8, and comes out as the length of the value, 4.
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExW(key, L"raw", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, sizeof raw);
    EXPECT_EQ(std::memcmp(back, raw, sizeof raw), 0);
    // Value names ignore case as key names do: the value was set as "Raw", read as "raw" and is
    // deleted as "RAW".
    EXPECT_EQ(RegDeleteValueW(key, L"RAW"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"RAW"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, SubkeysEnumerateInNameOrder) {
    // Created in the order b, A, c, so a listing in creation order would fail the comparison
    // below. The parent p comes into being with the first of them.
    for (const wchar_t* name : {L"p\\b", L"p\\A", L"p\\c"}) RegCloseKey(Create(name));
    HKEY parent = Create(L"p");
    std::vector<std::wstring> names;
    wchar_t name[260];
    for (DWORD i = 0;; ++i) {
        // Set anew on each pass, because the call replaces the capacity, which includes the
        // terminator, with the name's length, which does not. Left alone, it would be 1 after "A"
        // and too small for "b".
        DWORD count = 260;
        const LONG rc = RegEnumKeyExW(parent, i, name, &count, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(count, std::wcslen(name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"b", L"c"}));
    // Room for the terminator alone; "A" needs 2.
    DWORD tooShort = 1;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &tooShort, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeleteRefusesKeysWithSubkeysAndInvalidatesHandles) {
    RegCloseKey(Create(L"d\\child"));
    // This handle stays open while its key is deleted further down, which is what the
    // ERROR_KEY_DELETED check needs.
    HKEY d = Create(L"d");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"d"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"d\\nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(d, L"CHILD"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"d"), ERROR_SUCCESS);
    // The handle is still known, but its key is gone, so the result differs from that of an
    // invalid handle. It must still be closed, and closing succeeds.
    EXPECT_EQ(SetText(d, nullptr, L"x"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(d), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(Open(L"d", &gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesAreDataNeverSql) {
    // The quote and bracket would end a string literal if the name were pasted into a statement;
    // bound as data, it is just an odd key name that can be opened again.
    const wchar_t* evil = L"x'); DROP TABLE keys; --";
    HKEY key = Create(evil);
    ASSERT_EQ(SetText(key, L"\" OR 1=1 --", L"kept"), ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY again = nullptr;
    ASSERT_EQ(Open(evil, &again), ERROR_SUCCESS);
    EXPECT_EQ(GetText(again, L"\" OR 1=1 --"), L"kept");
    // The value is stored under its literal name, so asking for another name finds nothing.
    EXPECT_EQ(GetText(again, L"other"), L"<missing>");
    RegCloseKey(again);
}

TEST_F(RegistryTest, HiveFollowsTheEnvironmentAndPersists) {
    HKEY key = Create(L"persist");
    ASSERT_EQ(SetText(key, nullptr, L"first hive"), ERROR_SUCCESS);
    {
        // While this object lives, calls go to its hive; when the scope ends they go to the
        // fixture's hive again, where the key is still found.
        moxtest::TempHive other;  // a second, empty hive
        HKEY missing = nullptr;
        EXPECT_EQ(Open(L"persist", &missing), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(SetText(key, nullptr, L"x"), ERROR_INVALID_HANDLE);  // the handle belongs to the first file
    }
    HKEY back = nullptr;
    ASSERT_EQ(Open(L"persist", &back), ERROR_SUCCESS);
    EXPECT_EQ(GetText(back, nullptr), L"first hive");
    RegCloseKey(back);
    RegCloseKey(key);
    EXPECT_EQ(std::string(compat::RegistryPath()), hive.File());
}

TEST_F(RegistryTest, UnusableHiveFilesCannotBeOpened) {
    const std::string garbage = (hive.Dir() / "garbage.db").string();
    { std::ofstream(garbage) << std::string(4096, 'x'); }
    // A file that is not a database, a path whose folder does not exist, and a folder in place of
    // a file.
    const std::string paths[] = {garbage, "/proc/self/no/such/registry.db", hive.Dir().string()};
    for (const std::string& path : paths) {
        // The variable is changed within the running process, so the registry calls have to notice
        // a new path between one call and the next.
        setenv("MOX_REGISTRY", path.c_str(), 1);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"k", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_CANTOPEN)
            << path;
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(Open(L"k", &key), ERROR_CANTOPEN) << path;
    }
    // Put back before the last create, which would otherwise still be aimed at the folder path.
    setenv("MOX_REGISTRY", hive.File().c_str(), 1);
    RegCloseKey(Create(L"k"));  // a usable hive works again
}

TEST_F(RegistryTest, ThreadsShareOneHive) {
    std::vector<std::thread> threads;
    // The threads count failures here and the main thread checks the total after joining them. An
    // iteration adds at most one, whichever of its three calls fails.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 25; ++i) {
                const std::wstring path = L"threads\\" + std::to_wstring(t) + L"\\" + std::to_wstring(i);
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS ||
                    SetText(key, nullptr, path.c_str()) != ERROR_SUCCESS || RegCloseKey(key) != ERROR_SUCCESS)
                    ++failures;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    HKEY key = nullptr;
    // The last key of the last thread: t = 3, i = 24.
    ASSERT_EQ(Open(L"threads\\3\\24", &key), ERROR_SUCCESS);
    EXPECT_EQ(GetText(key, nullptr), L"threads\\3\\24");
    RegCloseKey(key);
}

TEST_F(RegistryTest, ParallelProcessesShareOneHive) {
    constexpr int kKeys = 100;
    // Reports by return value, because a failed expectation in the child would not reach the
    // parent's test result; the child turns it into its exit status.
    auto writeKeys = [](const wchar_t* prefix) {
        for (int i = 0; i < kKeys; ++i) {
            const std::wstring path = std::wstring(prefix) + L"\\" + std::to_wstring(i);
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
                    ERROR_SUCCESS ||
                SetText(key, nullptr, L"v") != ERROR_SUCCESS)
                return false;
            RegCloseKey(key);
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors or the rest of the test program, so the
    // hive the parent is still using is not torn down from here.
    if (child == 0) _exit(writeKeys(L"child") ? 0 : 1);
    EXPECT_TRUE(writeKeys(L"parent"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // 99 is the last index each process writes, with kKeys at 100.
    for (const wchar_t* path : {L"child\\99", L"parent\\99"}) {
        HKEY key = nullptr;
        EXPECT_EQ(Open(path, &key), ERROR_SUCCESS) << path;
        RegCloseKey(key);
    }
}

// A hive the process may not write (a read-only file in a read-only folder) is read
// as it is; writes fail and change nothing.
TEST_F(RegistryTest, AReadOnlyHiveCanBeRead) {
    HKEY key = Create(L"CLSID\\{RO}\\InprocServer32");
    ASSERT_EQ(SetText(key, nullptr, L"/lib/ro.so"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The key has to be written before this. The folder loses its write permission too, so SQLite
    // cannot create a journal beside the file.
    ASSERT_EQ(chmod(hive.File().c_str(), 0444), 0);
    ASSERT_EQ(chmod(hive.Dir().c_str(), 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child that hangs is ended by the signal after 30 seconds; the parent then sees
        // WIFEXITED false instead of waiting forever.
        alarm(30);
        // root may write any file: the reader runs as an ordinary user then.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        // The same file by another name: the connection inherited from the parent is not used.
        const std::string again = (hive.Dir() / "." / "registry.db").string();
        setenv("MOX_REGISTRY", again.c_str(), 1);
        // One bit per failed check, 15 at most, which keeps the sum apart from the exits 90 and
        // 91. A status of 10, for example, means that both the write (2) and the create (8) went
        // through.
        int bad = 0;
        HKEY opened = nullptr;
        if (Open(L"CLSID\\{RO}\\InprocServer32", &opened) != ERROR_SUCCESS) _exit(91);
        if (GetText(opened, nullptr) != L"/lib/ro.so") bad |= 1;
        if (SetText(opened, nullptr, L"changed") == ERROR_SUCCESS) bad |= 2;
        RegCloseKey(opened);
        HKEY clsid = nullptr;
        wchar_t name[64];
        DWORD length = 64;
        // {RO} is the one key under CLSID, so index 0 must give it.
        if (Open(L"CLSID", &clsid) != ERROR_SUCCESS ||
            RegEnumKeyExW(clsid, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            std::wstring(name) != L"{RO}")
            bad |= 4;
        RegCloseKey(clsid);
        HKEY created = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"new", 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr) ==
            ERROR_SUCCESS)
            bad |= 8;
        _exit(bad);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Permissions come back before the checks on the exit status, since a failing ASSERT returns
    // at once and would leave the folder read-only.
    chmod(hive.Dir().c_str(), 0700);
    chmod(hive.File().c_str(), 0600);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "91: cannot read; bits 1 value, 2 write kept, 4 enumeration, 8 create";
    // Read again in the parent to show that the child's attempted write left the stored value as
    // it was.
    HKEY back = nullptr;
    ASSERT_EQ(Open(L"CLSID\\{RO}\\InprocServer32", &back), ERROR_SUCCESS);
    EXPECT_EQ(GetText(back, nullptr), L"/lib/ro.so");
    RegCloseKey(back);
}

// A scope makes its calls one transaction: kept whole on Commit, undone otherwise,
// an inner scope undone alone.
TEST_F(RegistryTest, ATransactionKeepsAllOrNothing) {
    {
        // Never committed, so the end of the scope undoes the calls even though each of them
        // reported success.
        compat::RegistryTransaction transaction;
        ASSERT_TRUE(transaction.Ok());
        HKEY key = Create(L"undone\\below");
        EXPECT_EQ(SetText(key, nullptr, L"v"), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    HKEY key = nullptr;
    // The upper level was made implicitly by the create of undone\below, and it is gone as well.
    EXPECT_EQ(Open(L"undone", &key), ERROR_FILE_NOT_FOUND);
    {
        compat::RegistryTransaction transaction;
        RegCloseKey(Create(L"kept"));
        {
            // Left without Commit, it takes back kept\inner alone; the outer transaction stays
            // open and can still add kept\after.
            compat::RegistryTransaction inner;
            EXPECT_TRUE(inner.Ok());
            RegCloseKey(Create(L"kept\\inner"));
        }
        RegCloseKey(Create(L"kept\\after"));
        EXPECT_TRUE(transaction.Commit());
        // The first Commit ended the transaction, so there is nothing left to commit.
        EXPECT_FALSE(transaction.Commit());  // once
    }
    EXPECT_EQ(Open(L"kept\\after", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Open(L"kept\\inner", &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
