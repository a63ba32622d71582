// The prepare executor: pending seeks are made in the background (only where the render
// stands elsewhere), in order per render, with references held only while needed.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include "FakeRender.h"
#include "PixelTestUtil.h"

using namespace pixeltest;
using namespace std::chrono_literals;

namespace {

CMoxComPtr<IMoxPrepareExecutor> Executor() {
    return Make<IMoxPrepareExecutor>(CLSID_MoxPrepareExecutor, IID_IMoxPrepareExecutor);
}

TEST(PrepareExecutor, SeeksRendersThatStandElsewhereAndReleasesThem) {
    auto executor = Executor();
    FakeRender a(-1), b(5);
    std::vector<MoxPendingSeek> seeks = {{&a, 0}, {&b, 5}, {&a, 3}};
    ASSERT_EQ(executor->Submit(&seeks), S_OK);
    seeks.clear();  // the render base empties its list at once
    ASSERT_EQ(executor->Drain(), S_OK);
    EXPECT_EQ(a.Seeks(), (std::vector<std::int32_t>{0, 3}));
    EXPECT_TRUE(b.Seeks().empty());
    EXPECT_EQ(a.References(), 1);
    EXPECT_EQ(b.References(), 1);
    EXPECT_EQ(executor->GetCompletedCount(), 3);
}

TEST(PrepareExecutor, SeeksOfOneRenderRunInSubmittedOrderOneAtATime) {
    auto executor = Executor();
    FakeRender slow, other;
    slow.SetDelay(300us);
    std::vector<std::int32_t> expected;
    for (std::int32_t i = 0; i < 20; ++i) {
        std::vector<MoxPendingSeek> seeks = {{&slow, i}, {&other, i}};
        ASSERT_EQ(executor->Submit(&seeks), S_OK);
        expected.push_back(i);
    }
    ASSERT_EQ(executor->Drain(), S_OK);
    EXPECT_EQ(slow.Seeks(), expected);
    EXPECT_EQ(other.Seeks(), expected);
    EXPECT_FALSE(slow.Overlapped());
    EXPECT_EQ(slow.References(), 1);
}

TEST(PrepareExecutor, WithdrawDropsOnlyTheQueuedSeeksOfThatRender) {
    auto executor = Executor();
    FakeRender slowA, slowB, dropped, kept;
    slowA.SetDelay(40ms);
    slowB.SetDelay(40ms);
    // Both threads are busy with slow seeks while the others wait in the queue.
    std::vector<MoxPendingSeek> seeks = {{&slowA, 1}, {&slowB, 1}, {&dropped, 1}, {&kept, 1}, {&dropped, 2}};
    ASSERT_EQ(executor->Submit(&seeks), S_OK);
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(executor->Withdraw(&dropped), S_OK);
    EXPECT_EQ(executor->Withdraw(nullptr), E_POINTER);
    ASSERT_EQ(executor->Drain(), S_OK);
    EXPECT_EQ(executor->GetCompletedCount(), 5);
    EXPECT_EQ(kept.Seeks(), (std::vector<std::int32_t>{1}));
    EXPECT_LE(dropped.Seeks().size(), 1u);  // one may have started before the withdrawal
    EXPECT_EQ(dropped.References(), 1);
}

TEST(PrepareExecutor, RefusesANullListAndSkipsNullRenders) {
    auto executor = Executor();
    EXPECT_EQ(executor->Submit(nullptr), E_POINTER);
    std::vector<MoxPendingSeek> seeks = {{nullptr, 3}}, empty;
    EXPECT_EQ(executor->Submit(&seeks), S_OK);
    EXPECT_EQ(executor->Submit(&empty), S_OK);
    EXPECT_EQ(executor->Drain(), S_OK);
    EXPECT_EQ(executor->GetCompletedCount(), 0);
}

// The last release (a host that lets go, or the end of the process) waits for the
// seeks running at that moment and drops the queued ones: nobody wants them any more.
TEST(PrepareExecutor, LastReleaseFinishesTheRunningSeeksAndDropsTheQueuedOnes) {
    FakeRender first, second, queued;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> inside{0};
    for (FakeRender* r : {&first, &second})
        r->OnSeek([&inside, gate] {
            inside.fetch_add(1);
            gate.wait();
        });
    auto executor = Executor();
    std::vector<MoxPendingSeek> seeks = {{&first, 1}, {&second, 1}};
    for (std::int32_t i = 0; i < 10; ++i) seeks.push_back({&queued, i});
    ASSERT_EQ(executor->Submit(&seeks), S_OK);
    while (inside.load() < 2) std::this_thread::yield();  // both threads are in a seek
    auto released = std::async(std::launch::async, [&] { executor.Reset(); });
    EXPECT_EQ(released.wait_for(50ms), std::future_status::timeout);  // it waits for the running seeks
    open.set_value();
    ASSERT_EQ(released.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(first.Seeks().size(), 1u);
    EXPECT_EQ(second.Seeks().size(), 1u);
    EXPECT_TRUE(queued.Seeks().empty());
    for (FakeRender* r : {&first, &second, &queued}) EXPECT_EQ(r->References(), 1);
}

TEST(PrepareExecutor, DrainFromInsideASeekFailsInsteadOfWaitingForItself) {
    auto executor = Executor();
    FakeRender render;
    std::promise<HRESULT> drained;
    render.OnSeek([&] { drained.set_value(executor->Drain()); });
    std::vector<MoxPendingSeek> seeks = {{&render, 1}};
    ASSERT_EQ(executor->Submit(&seeks), S_OK);
    EXPECT_EQ(drained.get_future().get(), E_FAIL);
    EXPECT_EQ(executor->Drain(), S_OK);
}

TEST(PrepareExecutor, LastReferenceDroppedDuringASeekEndsCleanly) {
    FakeRender render;
    std::promise<void> submitted, done;
    std::shared_future<void> submittedFuture = submitted.get_future().share();
    IMoxPrepareExecutor* executor = Executor().Detach();
    // The render's seek drops the only reference left, on the executor's own thread,
    // once the submitting call (which a caller makes holding its reference) is over.
    render.OnSeek([&] {
        submittedFuture.wait();
        executor->Release();
        done.set_value();
    });
    std::vector<MoxPendingSeek> seeks = {{&render, 2}};
    ASSERT_EQ(executor->Submit(&seeks), S_OK);
    submitted.set_value();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    // The seek's own reference goes right after the seek returns.
    for (int i = 0; i < 1000 && render.References() != 1; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(render.References(), 1);
}

}  // namespace
