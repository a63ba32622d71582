// GUID texts, interlocked counters, critical sections, module names, file attributes,
// folder entries, process ids and UTF-8 conversion.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>
#include "TempHive.h"
#include "compat/file.h"
#include "compat/lock.h"
#include "compat/path.h"
#include "compat/shared_mutex.h"
#include "compat/system.h"
#include "compat/windows.h"
#include "mox/MoxGuids.h"
#ifndef _WIN32
#include <sqlite3.h>
#include <unistd.h>
#endif

namespace {

TEST(GuidText, WritesBracedUpperCaseAndReadsItBack) {
    wchar_t text[39];
    ASSERT_EQ(StringFromGUID2(CLSID_MoxSourceTimeline, text, 39), 39);
    EXPECT_STREQ(text, L"{8AFC8D9F-9E32-087D-64C9-5271630D6E83}");
    EXPECT_EQ(StringFromGUID2(CLSID_MoxSourceTimeline, text, 38), 0);
#ifndef _WIN32  // the stand-in's reading; ole32's wants the braces and leaves a bad text's output alone
    struct Case {
        const wchar_t* text;
        HRESULT hr;
    };
    const Case cases[] = {
        {L"{8AFC8D9F-9E32-087D-64C9-5271630D6E83}", S_OK},
        {L"{8afc8d9f-9e32-087d-64c9-5271630d6e83}", S_OK},
        {L"8AFC8D9F-9E32-087D-64C9-5271630D6E83", S_OK},
        {L"{8AFC8D9F-9E32-087D-64C9-5271630D6E8}", CO_E_CLASSSTRING},
        {L"{8AFC8D9F-9E32-087D-64C9-5271630D6E83", CO_E_CLASSSTRING},
        {L"{8AFC8D9F+9E32-087D-64C9-5271630D6E83}", CO_E_CLASSSTRING},
        {L"{8AFC8D9F-9E32-087D-64C9-5271630D6EG3}", CO_E_CLASSSTRING},
        {L"", CO_E_CLASSSTRING},
        {nullptr, CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        CLSID parsed{};
        std::memset(&parsed, 0xAB, sizeof parsed);
        EXPECT_EQ(CLSIDFromString(c.text, &parsed), c.hr) << (c.text ? compat::ToUtf8(c.text) : "null");
        EXPECT_EQ(parsed, c.hr == S_OK ? CLSID_MoxSourceTimeline : GUID{});
    }
#endif
}

TEST(Interlocked, ReturnsTheNewValue) {
    volatile LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
}

TEST(CriticalSection, OwnerReentersOthersWaitUntilFullyLeft) {
    CRITICAL_SECTION cs{};
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // recursive for the owner
    auto otherThreadGets = [&cs] {
        BOOL got = FALSE;
        std::thread([&] {
            got = TryEnterCriticalSection(&cs);
            if (got) LeaveCriticalSection(&cs);
        }).join();
        return got == TRUE;
    };
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherThreadGets());  // still held once
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(otherThreadGets());
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, SectionLockHoldsForItsScopeAndNests) {
    compat::CriticalSection section;
    auto otherThreadGets = [&section] {
        BOOL got = FALSE;
        std::thread([&] {
            got = TryEnterCriticalSection(section.get());
            if (got) section.Leave();
        }).join();
        return got == TRUE;
    };
    {
        compat::SectionLock outer(section);
        {
            compat::SectionLock inner(section);  // the owner enters again
        }
        EXPECT_FALSE(otherThreadGets());  // still held by the outer scope
    }
    EXPECT_TRUE(otherThreadGets());
}

// Readers share the lock, a writer holds it alone: under heavy contention no reader sees
// half of a write and every thread gets through (the lock MinGW's std::shared_mutex rests
// on did neither reliably).
TEST(SharedMutex, ReadersNeverSeeHalfAWriteAndAllFinish) {
    compat::SharedMutex lock;
    long long first = 0, second = 0;  // always equal outside a write
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    // Each reader reads until the writes are done or it has read its share (a lock that
    // prefers readers keeps the writer out while they overlap: then the writes end alone).
    auto reader = [&] {
        for (int i = 0; i < 1000000 && !done; ++i) {
            std::shared_lock shared(lock);
            if (first != second) ++torn;
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(reader);
    while (reads.load() == 0) std::this_thread::yield();  // the writes meet readers
    for (int n = 1; n <= 20000; ++n) {
        std::unique_lock exclusive(lock);
        first = n;
        std::this_thread::yield();
        second = n;
    }
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    // What another thread gets while this one holds the lock shared, then alone.
    auto otherGets = [&lock](bool shared) {
        bool got = false;
        std::thread([&] {
            got = shared ? lock.try_lock_shared() : lock.try_lock();
            if (got && shared) lock.unlock_shared();
            if (got && !shared) lock.unlock();
        }).join();
        return got;
    };
    {
        std::shared_lock held(lock);
        EXPECT_TRUE(otherGets(true));
        EXPECT_FALSE(otherGets(false));
    }
    {
        std::unique_lock held(lock);
        EXPECT_FALSE(otherGets(true));
        EXPECT_FALSE(otherGets(false));
    }
    EXPECT_TRUE(otherGets(false));
}

#ifndef _WIN32  // the POSIX stand-ins for the loader's module names
TEST(ModuleFileName, NamesTheLoadedObjectAndCutsShortBuffers) {
    HMODULE sqlite = compat_ModuleFromAddress(reinterpret_cast<const void*>(&sqlite3_libversion));
    ASSERT_NE(sqlite, nullptr);
    wchar_t path[1024];
    const DWORD length = GetModuleFileNameW(sqlite, path, 1024);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(path[0], L'/');
    EXPECT_NE(std::wstring(path).find(L"libsqlite3"), std::wstring::npos);
    wchar_t small[5];
    EXPECT_EQ(GetModuleFileNameW(sqlite, small, 5), 5u);
    EXPECT_EQ(std::wstring(small), std::wstring(path, 4));
    char exe[1024] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    ASSERT_GT(GetModuleFileNameW(nullptr, path, 1024), 0u);
    EXPECT_EQ(compat::ToUtf8(path), exe);
    int local = 0;
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&local), path, 1024), 0u);  // not a module base
    EXPECT_EQ(compat_ModuleFromAddress(nullptr), nullptr);
}
#endif

TEST(FileAttributes, TellFoldersFromFilesAndMissingPaths) {
    moxtest::TempDir dir;
    const auto file = dir.Path() / "still.png";
    std::ofstream(file) << "x";
    EXPECT_EQ(GetFileAttributesW(compat::FromUtf8(dir.Path().string()).c_str()), FILE_ATTRIBUTE_DIRECTORY);
    const DWORD attributes = GetFileAttributesW(compat::FromUtf8(file.string()).c_str());
    EXPECT_TRUE(attributes == FILE_ATTRIBUTE_NORMAL || attributes == FILE_ATTRIBUTE_ARCHIVE)
        << attributes;  // Windows marks new files for backup
    EXPECT_EQ(GetFileAttributesW(compat::FromUtf8((dir.Path() / "none").string()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(L""), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);
}

TEST(FolderEntries, NameWhatAFolderHoldsAndNothingOfAMissingOne) {
    moxtest::TempDir dir;
    const std::string folder = compat::Utf8FromPath(dir.Path());
    for (const char* name : {"out.mp4.part-12", "\xC3\xA9t\xC3\xA9.txt"}) {
        std::FILE* file = compat::OpenFile(folder + "/" + name, "wb");
        ASSERT_TRUE(file) << name;
        std::fclose(file);
    }
    std::vector<std::string> names = compat::FolderEntries(folder);
    std::erase_if(names, [](const std::string& n) { return n == "." || n == ".."; });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.mp4.part-12", "\xC3\xA9t\xC3\xA9.txt"}));
    EXPECT_TRUE(compat::FolderEntries(folder + "/none").empty());
}

TEST(ProcessIds, ThisProcessRunsAndAnIdNoProcessHasIsGone) {
    EXPECT_GT(compat::CurrentProcessId(), 0u);
    EXPECT_FALSE(compat::ProcessIsGone(compat::CurrentProcessId()));
    EXPECT_TRUE(compat::ProcessIsGone(0x7ffffffcUL));  // past either system's largest id
}

TEST(Utf8, ConvertsBothWaysAndKeepsBytesThatAreNotUtf8) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case roundTrips[] = {{L"plain", "plain"},
                               {L"m\u00f6x", "m\xc3\xb6x"},
                               {L"\u20ac", "\xe2\x82\xac"},
                               {L"\U0001F3AC", "\xf0\x9f\x8e\xac"}};
    for (const Case& c : roundTrips) {
        EXPECT_EQ(compat::ToUtf8(c.wide), c.utf8);
        EXPECT_EQ(compat::FromUtf8(c.utf8), c.wide);
    }
    const std::wstring surrogate(1, static_cast<wchar_t>(0xD800));
    EXPECT_EQ(compat::ToUtf8(surrogate), "\xef\xbf\xbd");
    // Bytes outside valid UTF-8 (lone, truncated, overlong, encoded surrogates, beyond
    // U+10FFFF) come back as U+DC00 + byte, one character per byte, and go out unchanged.
    struct Escape {
        std::string bytes;
        std::wstring wide;
    };
    const Escape escapes[] = {
        {"\xff", L"\xdcff"},
        {"a\xc3", L"a\xdcc3"},
        {"\xc0\xaf", L"\xdcc0\xdcaf"},
        {"\xed\xa0\x80", L"\xdced\xdca0\xdc80"},
        {"\xf4\x90\x80\x80", L"\xdcf4\xdc90\xdc80\xdc80"},
        {"\xe2\x82", L"\xdce2\xdc82"},
        {"caf\xe9 \xc3\xa9.mp4", L"caf\xdce9 \u00e9.mp4"},  // Latin-1 beside UTF-8
    };
    for (const Escape& e : escapes) {
        EXPECT_EQ(compat::FromUtf8(e.bytes), e.wide) << e.bytes;
        EXPECT_EQ(compat::ToUtf8(compat::FromUtf8(e.bytes)), e.bytes);
    }
    // Only U+DC80..U+DCFF stand for bytes; other lone surrogates are not text.
    EXPECT_EQ(compat::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xef\xbf\xbd");
    EXPECT_EQ(compat::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xDD00))), "\xef\xbf\xbd");
    EXPECT_EQ(compat::ToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

}  // namespace
