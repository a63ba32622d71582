// The cache's answers: which picture shows at a time, what it keeps within its bound,
// and what it refuses to answer.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "CacheTestFrames.h"

using namespace moxrt::cache;
using namespace cachetest;

namespace {

// Equal arguments give equal keys, so the tests can build a fresh key for each call and still
// reach the same track. The size is made up, not read from a file.
TrackKey Key(const std::string& file = "/media/a.mp4", std::int32_t stream = 0) {
    TrackKey key;
    key.file.path = file;
    key.file.size = 1000;
    key.stream = stream;
    return key;
}

// The time of the picture the cache serves at t, or -1 on a miss.
std::int64_t Served(PictureCache& cache, const TrackKey& key, std::int64_t t) {
    CachedPicture picture;
    if (!cache.Find(key, t, &picture)) return -1;
    // The pixels hold the time the frame was made for, so this catches a picture filed under
    // another picture's time. The tests use no negative picture times, which keeps -1 free to mean
    // a miss.
    EXPECT_EQ(TimeOf(picture.frame.get()), picture.time);
    return picture.time;
}

TEST(PictureCache, ServesThePictureThatShowsAtATime) {
    PictureCache cache(1 << 20);
    DecodedRun run({0, 40, 80});
    // The third argument is where the last picture stops showing and the fourth is the playhead.
    // Each picture shows up to the next one's time, end excluded: 0 covers 0 to 39, 40 covers 40
    // to 79, and 80 covers 80 to 119, so 120 misses.
    ASSERT_EQ(cache.InsertRun(Key(), run.pictures, 120, 0), 3u);
    const std::pair<std::int64_t, std::int64_t> cases[] = {{-1, -1}, {0, 0},    {39, 0},   {40, 40},  {79, 40},
                                                           {80, 80}, {119, 80}, {120, -1}, {5000, -1}};
    for (auto [time, shown] : cases) EXPECT_EQ(Served(cache, Key(), time), shown) << "at " << time;
}

TEST(PictureCache, TheLastPictureOfAStreamShowsToTheEnd) {
    PictureCache cache(1 << 20);
    DecodedRun run({0, 40});
    cache.InsertRun(Key(), run.pictures, kEndOfStream, 0);
    EXPECT_EQ(Served(cache, Key(), 1'000'000), 40);
}

TEST(PictureCache, ARunThatStoppedEarlyAnswersNothingPastItsLastPicture) {
    PictureCache cache(1 << 20);
    DecodedRun run({0, 40});
    // With an unknown end, the picture at 40 has no proven range and 41 misses. The picture at 0
    // still answers at 39, because its successor bounds it.
    cache.InsertRun(Key(), run.pictures, kUnknown, 0);
    EXPECT_EQ(Served(cache, Key(), 39), 0);
    EXPECT_EQ(Served(cache, Key(), 41), -1);
}

TEST(PictureCache, ServesTheDecodersBuffersWithoutACopy) {
    PictureCache cache(1 << 20);
    Frame frame = MakeFrame(7);
    ASSERT_TRUE(cache.Insert(Key(), frame.get(), 7, 8));
    CachedPicture picture;
    ASSERT_TRUE(cache.Find(Key(), 7, &picture));
    // Equal data pointers prove that the cache took a reference to the frame's buffer and did not
    // copy the pixels.
    EXPECT_EQ(picture.frame->data[0], frame->data[0]);
    frame.reset();  // the cache's reference keeps the picture
    EXPECT_EQ(TimeOf(picture.frame.get()), 7);
}

TEST(PictureCache, TracksAreKeptApart) {
    PictureCache cache(1 << 20);
    Frame frame = MakeFrame(0);
    TrackKey key = Key();
    key.settings.Add(1920).Add(1080);
    ASSERT_TRUE(cache.Insert(key, frame.get(), 0, 10));
    // Each variant differs from the stored key in one part. The first starts from a plain Key() so
    // that its settings are 1280 and 720 alone, not appended to 1920 and 1080.
    TrackKey otherSettings = Key(), otherStream = key, otherFile = key, editedFile = key;
    otherSettings.settings.Add(1280).Add(720);
    otherStream.stream = 1;
    otherFile.file.path = "/media/b.mp4";
    editedFile.file.modified += 1;
    EXPECT_EQ(Served(cache, key, 5), 0);
    for (const TrackKey& other : {otherSettings, otherStream, otherFile, editedFile})
        EXPECT_EQ(Served(cache, other, 5), -1);
}

TEST(PictureCache, AFileThatChangesHasAnotherIdentity) {
    const auto path = std::filesystem::temp_directory_path() / ("cache-identity-" + std::to_string(::getpid()));
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // the identity is taken. The rewrite grows the file from 3 to 5 bytes, so the identities
    // differ even if both writes get the same modification time.
    std::ofstream(path) << "one";
    const FileIdentity before = FileIdentity::Of(path.string());
    std::ofstream(path) << "three";
    const FileIdentity after = FileIdentity::Of(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(before.size, 3u);
    EXPECT_NE(before, after);
    EXPECT_EQ(FileIdentity::Of(path.string()).size, 0u);  // gone: matches nothing readable
}

TEST(PictureCache, TheLeastRecentlyUsedPictureGoesFirst) {
    // There is room for three pictures, so inserting d must push one out. The lookup at 0
    // refreshes a, which leaves b as the oldest.
    PictureCache cache(3 * OneFrameBytes());
    Frame a = MakeFrame(0), b = MakeFrame(10), c = MakeFrame(20), d = MakeFrame(30);
    cache.Insert(Key(), a.get(), 0, 10);
    cache.Insert(Key(), b.get(), 10, 20);
    cache.Insert(Key(), c.get(), 20, 30);
    EXPECT_EQ(Served(cache, Key(), 0), 0);  // a is now the most recent
    cache.Insert(Key(), d.get(), 30, 40);
    EXPECT_EQ(Served(cache, Key(), 10), -1);
    EXPECT_EQ(Served(cache, Key(), 0), 0);
    EXPECT_EQ(Served(cache, Key(), 25), 20);
    EXPECT_EQ(Served(cache, Key(), 35), 30);
    const CacheStatistics stats = cache.Statistics();
    EXPECT_LE(stats.bytes, stats.capacity);
    EXPECT_EQ(stats.evicted, 1u);
}

TEST(PictureCache, ARunTooLongToFitKeepsThePicturesNearestThePlayhead) {
    PictureCache cache(4 * OneFrameBytes());
    std::vector<std::int64_t> times;
    for (int i = 0; i < 12; ++i) times.push_back(i * 10);
    DecodedRun run(times);
    // Four of the twelve pictures fit. With the playhead at 70, the pictures at 60, 70 and 80 must
    // be among them; the fourth is not checked.
    EXPECT_EQ(cache.InsertRun(Key(), run.pictures, 120, 70), 4u);
    for (std::int64_t t : {60, 70, 80}) EXPECT_EQ(Served(cache, Key(), t + 5), t);
    for (std::int64_t t : {0, 30, 100, 110}) EXPECT_EQ(Served(cache, Key(), t), -1);
    // A later run pushes out the pictures farthest from its own playhead first.
    DecodedRun later({200, 210});
    // The cache is full with four pictures, so two must leave to admit these two, and 70 has to
    // survive.
    cache.InsertRun(Key(), later.pictures, 220, 200);
    EXPECT_EQ(Served(cache, Key(), 75), 70);
}

TEST(PictureCache, RepeatedOrBackwardTimesNeverServeAPictureOfAnotherTime) {
    // Each run, decoded forward, shows at t the last picture (in decode order) whose time
    // is at most t, stopping at the first later one: the cache answers the same or nothing.
    const std::vector<std::int64_t> runs[] = {{0, 40, 40, 80}, {0, 40, 20, 80}, {0, 40, 0, 80}, {50, 40, 30, 80}};
    for (const auto& times : runs) {
        PictureCache cache(1 << 20);
        DecodedRun run(times);
        cache.InsertRun(Key(), run.pictures, 120, 0);
        for (std::int64_t t = -10; t < 130; ++t) {
            std::int64_t shown = -1;
            for (std::int64_t picture : times) {
                // Models a forward decode that stops at the first later picture. For 50, 40, 30,
                // 80 at time 45 it stops at 50 at once and shows nothing, although 40 comes next.
                if (picture > t) break;
                shown = picture;
            }
            const std::int64_t served = Served(cache, Key(), t);
            // A miss is acceptable at any time here, but a served picture must be the one decoding
            // would show.
            if (served != -1) {
                EXPECT_EQ(served, shown) << "at " << t << " in run " << ::testing::PrintToString(times);
            }
        }
        // In the run 0, 40, 20, 80 decoding shows 20 at time 45, while sorting by time would
        // suggest 40. The cache must miss here for all four runs, even the one that merely repeats
        // 40.
        EXPECT_EQ(Served(cache, Key(), 45), -1) << ::testing::PrintToString(times);
    }
}

TEST(PictureCache, PicturesThatDisagreeWithTheirNeighboursAreNotTrusted) {
    PictureCache cache(1 << 20);
    Frame a = MakeFrame(0), b = MakeFrame(50);
    cache.Insert(Key(), a.get(), 0, 100);
    // The picture at 50 contradicts the range 0 to 100 claimed by a, so a is no longer served,
    // even at 20, before the conflict. The newcomer still answers for its own range.
    cache.Insert(Key(), b.get(), 50, 100);  // a said nothing lies before 100
    EXPECT_EQ(Served(cache, Key(), 70), 50);
    EXPECT_EQ(Served(cache, Key(), 20), -1);
}

TEST(PictureCache, RunStartFindsWhereTheCachedRunBegins) {
    PictureCache cache(1 << 20);
    DecodedRun first({0, 10, 20}), second({40, 50});
    cache.InsertRun(Key(), first.pictures, 30, 0);
    cache.InsertRun(Key(), second.pictures, 60, 40);
    // The answer is found through pictures that touch: 25 falls in the picture at 20, which joins
    // back through 10 to 0. Nothing covers 35, so there is no run to report.
    EXPECT_EQ(cache.RunStart(Key(), 25), 0);
    EXPECT_EQ(cache.RunStart(Key(), 55), 40);
    EXPECT_EQ(cache.RunStart(Key(), 35), kUnknown);
    DecodedRun gap({30});
    cache.InsertRun(Key(), gap.pictures, 40, 30);  // now one unbroken run
    EXPECT_EQ(cache.RunStart(Key(), 55), 0);
}

TEST(PictureCache, RunningOutOfMemoryDropsCachedPicturesAndNeverFails) {
    int clones = 0, failAt = 1000;
    // The injected clone function fails once, on call number failAt, and captures both counters by
    // reference so the test can choose that call later.
    PictureCache cache(1 << 20, [&](const AVFrame* f) { return ++clones == failAt ? nullptr : av_frame_clone(f); });
    DecodedRun kept({0, 10, 20});
    ASSERT_EQ(cache.InsertRun(Key(), kept.pictures, 30, 0), 3u);
    // The second clone of the next run will fail, after its first has succeeded.
    failAt = clones + 2;
    DecodedRun failing({100, 110, 120});
    EXPECT_EQ(cache.InsertRun(Key(), failing.pictures, 130, 100), 0u);
    const CacheStatistics stats = cache.Statistics();
    EXPECT_EQ(stats.pictures, 0u);
    EXPECT_EQ(stats.bytes, 0u);
    // Matches the three pictures cached before the failing run; that run leaves nothing behind.
    EXPECT_EQ(stats.dropped, 3u);
    EXPECT_EQ(TimeOf(failing.frames[1].get()), 110);                    // the caller's pictures are untouched
    EXPECT_EQ(cache.InsertRun(Key(), failing.pictures, 130, 100), 3u);  // and caching goes on
}

TEST(PictureCache, ZeroTurnsItOffAndALowerBoundEvicts) {
    PictureCache cache(0);
    DecodedRun run({0, 10, 20, 30});
    // With a bound of zero the insert is refused without an error, and raising the bound lets the
    // same run in.
    EXPECT_EQ(cache.InsertRun(Key(), run.pictures, 40, 0), 0u);
    EXPECT_EQ(Served(cache, Key(), 0), -1);
    cache.SetCapacity(1 << 20);
    EXPECT_EQ(cache.InsertRun(Key(), run.pictures, 40, 0), 4u);
    // Lowering the bound evicts at once, from four pictures to two, without waiting for another
    // insert.
    cache.SetCapacity(2 * OneFrameBytes());
    EXPECT_EQ(cache.Statistics().pictures, 2u);
    // Takes the path alone, so the caller needs neither the file size nor the stream of the key.
    cache.DropFile("/media/a.mp4");
    EXPECT_EQ(cache.Statistics().pictures, 0u);
}

}  // namespace
