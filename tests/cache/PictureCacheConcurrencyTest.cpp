// Many readers sharing the process's cache: threads insert runs of their own and of
// shared tracks, look pictures up and change the bound, while the cache stays within
// its bound and every picture served is the one for its time.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "CacheTestFrames.h"

using namespace moxrt::cache;
using namespace cachetest;

#if defined(__SANITIZE_THREAD__)
#define CACHE_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CACHE_TEST_TSAN 1
#endif
#endif
#ifdef CACHE_TEST_TSAN
// A cached picture shares its buffers with every other reference to it, and FFmpeg counts
// those references with atomics inside libavutil, which this build does not instrument.
// The thread sanitizer therefore cannot see that the thread dropping the last reference
// does so after every reader let go of theirs, and reports the buffer's release as a race
// with the last read.
extern "C" const char* __tsan_default_suppressions() { return "race:av_buffer_unref\n"; }
#endif

TEST(PictureCacheConcurrency, ThreadsShareOneBoundedCache) {
    PictureCache cache(24 * OneFrameBytes());
    constexpr int kThreads = 8, kRounds = 300;
    std::atomic<int> wrong{0}, overBound{0};
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back([&, id] {
            TrackKey key;
            key.file.path = "/media/shared-" + std::to_string(id % 3) + ".mp4";
            std::uint64_t state = static_cast<std::uint64_t>(id) * 7919 + 1;
            for (int round = 0; round < kRounds; ++round) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                const std::int64_t start = static_cast<std::int64_t>((state >> 33) % 50) * 10;
                DecodedRun run({start, start + 10, start + 20, start + 30});
                cache.InsertRun(key, run.pictures, start + 40, start + 10);
                for (std::int64_t t = start - 20; t < start + 60; t += 7) {
                    CachedPicture picture;
                    if (cache.Find(key, t, &picture) &&
                        (TimeOf(picture.frame.get()) != picture.time || picture.time > t || picture.next <= t))
                        ++wrong;
                }
                cache.Contains(key, start);
                cache.RunStart(key, start + 15);
                if (id == 0 && round % 50 == 0) cache.SetCapacity((8 + round % 3 * 8) * OneFrameBytes());
                const CacheStatistics stats = cache.Statistics();
                if (stats.bytes > stats.capacity) ++overBound;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(overBound.load(), 0);
    cache.Clear();
    EXPECT_EQ(cache.Statistics().bytes, 0u);
}
