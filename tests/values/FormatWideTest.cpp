// FormatWide (the Windows wide-format rule, bounded output) and the scoped lock.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "compat/lock.h"
#include "values/MoxSingleLock.h"
#include "values/MoxValue.h"

namespace {

// Checks that FormatWide reads %s and %c as wide arguments and %hs as a narrow one, and that it
// keeps within the given buffer. A separate test lets two threads compete for one critical section
// through CMoxSingleLock, which must exclude the other thread but admit its own again.
TEST(FormatWide, WideArgumentsFollowTheWindowsRule) {
    wchar_t buffer[64];
    struct Case {
        int written;
        const wchar_t* text;
    };
    const Case cases[] = {
        {FormatWide(buffer, 64, L"%s|%c|%ls", L"wide", L'w', L"long"), L"wide|w|long"},
        {FormatWide(buffer, 64, L"%hs|%5s|%-3c|", "narrow", L"ab", L'z'), L"narrow|   ab|z  |"},
        {FormatWide(buffer, 64, L"100%% %d %.2f %lld", 7, 0.5, -1LL), L"100% 7 0.50 -1"},
    };
    // The cases share one buffer, which holds only the last text by now, so the lengths are
    // compared here.
    for (const Case& c : cases) EXPECT_EQ(c.written, static_cast<int>(std::wcslen(c.text)));
    FormatWide(buffer, 64, L"[%s]", L"x");
    EXPECT_STREQ(buffer, L"[x]");
}

TEST(FormatWide, LongTextsAreCutAndTerminated) {
    wchar_t buffer[6];
    // The result counts the characters kept, 6 - 1 = 5, and not the 8 the full text has.
    EXPECT_EQ(FormatWide(buffer, 6, L"%s", L"abcdefgh"), 5);
    EXPECT_STREQ(buffer, L"abcde");
    EXPECT_EQ(FormatWide(buffer, 1, L"%d", 12345), 0);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(FormatWide(nullptr, 6, L"x"), 0);
}

TEST(SingleLock, HoldsTheSectionForItsScope) {
    compat::CriticalSection section;
    std::atomic<int> inside{0};
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            CMoxSingleLock lock(section.get());
            CMoxSingleLock again(section.get());  // recursive, as on Windows
            // A second thread inside the section would raise this to 2.
            EXPECT_EQ(++inside, 1);
            ++counter;
            --inside;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2000);
    { CMoxSingleLock none(nullptr); }
}

}  // namespace
