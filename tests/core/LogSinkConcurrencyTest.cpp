// The log sink under threads: messages from several threads reach it one call at a time,
// and once MoxSetLogSink returns no call into the previous sink is still running.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "mox/MoxLogger.h"

namespace {

struct Counter {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<long> calls{0};
};

void Count(void* context, std::int32_t, const wchar_t*, const wchar_t*, std::int32_t) {
    auto* counter = static_cast<Counter*>(context);
    if (counter->inside.fetch_add(1) != 0) counter->overlaps.fetch_add(1);
    counter->calls.fetch_add(1);
    std::this_thread::yield();
    counter->inside.fetch_sub(1);
}

TEST(LogSinkThreads, CallsComeOneAtATimeAndNoneOutlivesTheSwap) {
    IMoxLogger* logger = MoxGetDefaultLogger();
    const std::int32_t saved = logger->GetThreshold();
    logger->SetThreshold(MoxLogLevel::kError);
    Counter counters[2];
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            while (!stop.load()) MOX_LOG(MoxLogLevel::kError, L"from a writer %d", 1);
        });
    for (int swap = 0; swap < 400; ++swap) {
        Counter& next = counters[swap % 2];
        Counter& previous = counters[(swap + 1) % 2];
        const long before = next.calls.load();
        MoxSetLogSink(&Count, &next);
        EXPECT_EQ(previous.inside.load(), 0) << "a call into the replaced sink outlived the swap";
        while (next.calls.load() == before) std::this_thread::yield();  // the writers reach the new sink
    }
    MoxSetLogSink(nullptr, nullptr);
    stop = true;
    for (std::thread& w : writers) w.join();
    logger->SetThreshold(saved);
    EXPECT_EQ(counters[0].inside.load() + counters[1].inside.load(), 0);
    EXPECT_EQ(counters[0].overlaps.load() + counters[1].overlaps.load(), 0);
    EXPECT_GE(counters[0].calls.load() + counters[1].calls.load(), 400);
}

}  // namespace
