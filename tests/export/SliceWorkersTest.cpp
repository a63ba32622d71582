// The slice workers run every band of every Run exactly once, on several threads, and a
// Run returns only when its last band has finished.
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "SliceWorkers.h"

TEST(SliceWorkers, EveryBandRunsOnceBeforeRunReturns) {
    for (int helpers : {0, 1, 3}) {
        moxhost::SliceWorkers workers(helpers);
        EXPECT_EQ(workers.Threads(), helpers + 1);
        for (int round = 0; round < 200; ++round) {
            const int count = 1 + round % 9;
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            workers.Run(count, [&](int band) { runs[static_cast<std::size_t>(band)].fetch_add(1); });
            for (int band = 0; band < count; ++band) ASSERT_EQ(runs[static_cast<std::size_t>(band)].load(), 1) << band;
        }
        workers.Run(0, [](int) { FAIL() << "no band to run"; });
    }
}
