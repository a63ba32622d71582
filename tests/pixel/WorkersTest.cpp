// The platform's shared workers: every task submitted runs once, also many from several
// threads; a task no worker has begun can be withdrawn and then does nothing; a running
// task sees its cancel flag and is waited for; a pool that goes away first runs what is
// queued.
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include "executor/Workers.h"

namespace {

TEST(Workers, RunsEveryTaskOnceFromManyThreads) {
    std::atomic<int> runs{0};
    {
        moxrt::Workers pool(3);
        std::vector<std::thread> submitters;
        for (int t = 0; t < 4; ++t)
            submitters.emplace_back([&] {
                for (int i = 0; i < 250; ++i) EXPECT_TRUE(pool.Submit([&] { runs.fetch_add(1); }));
            });
        for (std::thread& t : submitters) t.join();
    }  // the pool runs what is queued before it goes
    EXPECT_EQ(runs.load(), 1000);
}

TEST(Workers, AWithdrawnTaskDoesNothingAndARunningOneIsWaitedFor) {
    moxrt::Workers pool(1);
    auto blocker = std::make_shared<moxrt::TaskState>();
    auto waiting = std::make_shared<moxrt::TaskState>();
    std::atomic<bool> started{false}, ranWaiting{false}, sawCancel{false};
    ASSERT_TRUE(pool.Submit([&, blocker] {
        if (blocker->Begin()) {
            started = true;
            while (!blocker->Cancelled()) std::this_thread::yield();
            sawCancel = true;
        }
        blocker->Finish();
    }));
    ASSERT_TRUE(pool.Submit([&, waiting] {
        if (waiting->Begin()) ranWaiting = true;
        waiting->Finish();
    }));
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(blocker->Withdraw());  // it runs: only cancelling and waiting end it
    EXPECT_TRUE(waiting->Withdraw());   // the one worker is busy: nobody began it
    blocker->Cancel();
    blocker->Wait();
    EXPECT_TRUE(sawCancel);
    waiting->Wait();  // it still finishes, without doing its work
    EXPECT_FALSE(ranWaiting);
    EXPECT_TRUE(blocker->Finished());
}

}  // namespace
