// The prepare executor under load: several threads submit seeks while the test thread
// keeps calling the same renders, and other threads drain at the same time.
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include "FakeRender.h"
#include "PixelTestUtil.h"

using namespace pixeltest;

namespace {

TEST(PrepareExecutorConcurrency, ManySubmittersWhileRendersAreInUse) {
    constexpr int kRenders = 8, kSubmitters = 4, kSubmits = 150;
    auto executor = Make<IMoxPrepareExecutor>(CLSID_MoxPrepareExecutor, IID_IMoxPrepareExecutor);
    std::vector<FakeRender> renders(kRenders);
    renders[0].SetDelay(std::chrono::microseconds(50));  // one slow render keeps seeks waiting on it
    std::atomic<bool> submitting{true};
    std::vector<std::thread> submitters;
    for (int t = 0; t < kSubmitters; ++t)
        submitters.emplace_back([&, t] {
            std::mt19937 rng(t);
            for (int i = 0; i < kSubmits; ++i) {
                std::vector<MoxPendingSeek> seeks;
                for (int k = 0; k < 3; ++k)
                    seeks.push_back({&renders[rng() % kRenders], static_cast<std::int32_t>(rng() % 50)});
                EXPECT_EQ(executor->Submit(&seeks), S_OK);
                if (i % 50 == 0) {
                    EXPECT_EQ(executor->Drain(), S_OK);
                }
            }
        });
    std::thread watcher([&] {
        while (submitting) executor->GetCompletedCount();
    });
    // The test thread uses the renders as a parent render would, meanwhile.
    for (int i = 0; i < 2000; ++i) {
        FakeRender& r = renders[i % kRenders];
        r.Prepare(nullptr);
        r.Render(nullptr);
        r.Advance(1, nullptr);
        r.GetPosition();
    }
    for (std::thread& t : submitters) t.join();
    ASSERT_EQ(executor->Drain(), S_OK);
    submitting = false;
    watcher.join();
    EXPECT_EQ(executor->GetCompletedCount(), kSubmitters * kSubmits * 3);
    for (FakeRender& r : renders) {
        EXPECT_EQ(r.References(), 1);
        EXPECT_FALSE(r.Overlapped());
    }
}

}  // namespace
