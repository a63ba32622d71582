// Pictures served from the process's picture cache: the same bytes as a decode with the
// cache off, whatever order the frames are asked in (sequential, backwards, random, and
// from a second reader of the same file), on open-GOP H.264, 10-bit HEVC, variable-rate
// H.264, intra-only 10-bit 4:2:2 and a file whose picture times bunch up; stepping back
// decodes one group of pictures per group crossed. The reference decode runs in a child
// process of this test program with MOX_PICTURE_CACHE_BYTES=0.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"

#ifndef _WIN32
extern char** environ;
#endif

using namespace mediatest;

namespace {

constexpr int kWidth = 128, kHeight = 96;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;

CMoxComPtr<IMoxMediaStream> VideoOf(IMoxMediaReader* reader) {
    return OpenStream(reader, MoxStreamType::kStreamType_Video);
}

std::vector<std::uint8_t> ReadAt(IMoxMediaStream* stream, int n) {
    const double fps = 25;
    EXPECT_EQ(stream->SeekTo(FrameNumberToPTS(n, fps), 1), FrameNumberToPTS(n, fps));
    TestFrame frame(kWidth, kHeight);
    EXPECT_EQ(stream->ReadFrame(&frame), S_OK) << "frame " << n;
    return frame.Pixels();
}

int FrameCount(IMoxMediaStream* stream) { return PTSToFrameNumber(stream->GetDuration(), 25); }

std::int64_t Work(IMoxMediaReader* reader, const wchar_t* name) { return Count(reader, 0, name); }

// Runs this program's CacheOff test in a child with the cache turned off; it writes every
// frame of `file`, read one after another, to `out`, then every frame reached by a seek
// from far away.
#ifdef _WIN32
bool FreshDecode(const std::string& file, const std::string& out) {
    // The child inherits these; the parent drops them again before it reads the bound.
    const char* names[] = {"MOX_PICTURE_CACHE_BYTES", "MOX_CACHE_TEST_FILE", "MOX_CACHE_TEST_OUT"};
    _putenv_s(names[0], "0");
    _putenv_s(names[1], file.c_str());
    _putenv_s(names[2], out.c_str());
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string quoted = std::string("\"") + self + "\"";
    const char* argv[] = {quoted.c_str(), "--gtest_filter=CacheOff.WritesEveryFrame", nullptr};
    const intptr_t status = _spawnv(_P_WAIT, self, argv);
    for (const char* name : names) _putenv_s(name, "");
    return status == 0;
}
#else
bool FreshDecode(const std::string& file, const std::string& out) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("MOX_PICTURE_CACHE_BYTES=0");
    env.push_back("MOX_CACHE_TEST_FILE=" + file);
    env.push_back("MOX_CACHE_TEST_OUT=" + out);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CacheOff.WritesEveryFrame";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// The child's part (skipped when run directly): a sequential read with the cache off,
// which serves nothing from it.
TEST(CacheOff, WritesEveryFrame) {
    const char* file = std::getenv("MOX_CACHE_TEST_FILE");
    const char* out = std::getenv("MOX_CACHE_TEST_OUT");
    if (!file || !out) GTEST_SKIP() << "run by the cache tests in a child process";
    auto reader = OpenFixture(file);
    ASSERT_TRUE(reader);
    auto stream = VideoOf(reader.Get());
    ASSERT_TRUE(stream);
    std::ofstream dump(out, std::ios::binary);
    for (int n = 0, frames = FrameCount(stream.Get()); n < frames; ++n) {
        TestFrame frame(kWidth, kHeight);
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK) << n;
        std::vector<std::uint8_t> pixels = frame.Pixels();
        dump.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        stream->Skip(1, nullptr);
    }
    for (int n = 0, frames = FrameCount(stream.Get()); n < frames; ++n) {
        ReadAt(stream.Get(), (n + frames / 2) % frames);
        std::vector<std::uint8_t> pixels = ReadAt(stream.Get(), n);
        dump.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    EXPECT_EQ(Work(reader.Get(), L"Cached"), 0);
}

class CacheServing : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string name = std::string("cache/") + GetParam();
        std::string out = ::testing::TempDir() + "fresh-" + std::to_string(getpid()) + "-" + GetParam() + ".bgra";
        ASSERT_TRUE(FreshDecode(name, out)) << name;
        fresh = ReadBytes(out);
        std::remove(out.c_str());
        ASSERT_FALSE(fresh.empty());
        ASSERT_EQ(fresh.size() % (2 * kFrameBytes), 0u);
        frames = static_cast<int>(fresh.size() / kFrameBytes / 2);
        reader = OpenFixture(name);
        ASSERT_TRUE(reader);
        stream = VideoOf(reader.Get());
        ASSERT_TRUE(stream);
        ASSERT_EQ(FrameCount(stream.Get()), frames);
    }
    std::vector<std::uint8_t> Fresh(int n, bool seeked = false) const {
        auto at = fresh.begin() + static_cast<std::ptrdiff_t>(kFrameBytes * (n + (seeked ? frames : 0)));
        return std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(kFrameBytes));
    }
    // The picture of frame n is what a fresh sequential decode shows there.
    ::testing::AssertionResult IsFresh(const std::vector<std::uint8_t>& pixels, int n) const {
        if (pixels == Fresh(n)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not the sequential picture";
    }
    void ExpectFreshInOrder(IMoxMediaStream* s, const std::vector<int>& order, const char* what) {
        for (int n : order) {
            ASSERT_TRUE(IsFresh(ReadAt(s, n), n)) << GetParam() << " " << what << " frame " << n;
        }
    }

    std::vector<std::uint8_t> fresh;
    int frames = 0;
    CMoxComPtr<IMoxMediaReader> reader;
    CMoxComPtr<IMoxMediaStream> stream;
};

// Without the cache, a frame reached by a seek from elsewhere shows the picture sequential
// reading shows there, the last frame of an open-GOP file included (its group's leading
// pictures need the group before, and the decoder dropped that picture when it started
// at the group's own keyframe).
TEST_P(CacheServing, ASeekShowsWhatSequentialReadingShows) {
    for (int n = 0; n < frames; ++n) EXPECT_TRUE(Fresh(n, true) == Fresh(n)) << GetParam() << " frame " << n;
}

TEST_P(CacheServing, ServesTheBytesOfAFreshDecodeInAnyOrder) {
    std::vector<int> forward(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) forward[static_cast<std::size_t>(n)] = n;
    std::vector<int> backward(forward.rbegin(), forward.rend());
    std::vector<int> random = forward;
    std::shuffle(random.begin(), random.end(), std::mt19937(99));

    ExpectFreshInOrder(stream.Get(), backward, "backwards");
    ExpectFreshInOrder(stream.Get(), forward, "sequential");
    ExpectFreshInOrder(stream.Get(), random, "random");
    EXPECT_GT(Work(reader.Get(), L"Cached"), frames);  // the later passes came from the cache

    auto second = OpenFixture(std::string("cache/") + GetParam());
    ASSERT_TRUE(second);
    auto other = VideoOf(second.Get());
    ExpectFreshInOrder(other.Get(), random, "second reader");
    EXPECT_GT(Work(second.Get(), L"Cached"), 0);
}

// A frame asked for again, and a third time (then copied from the conversion kept, where
// converting costs more than a copy), shows its own picture.
TEST_P(CacheServing, RepeatedFramesShowTheirOwnPicture) {
    std::mt19937 pick(7);
    std::uniform_int_distribution<int> any(0, frames - 1);
    for (int i = 0; i < 40; ++i) {
        int n = any(pick);
        for (int again = 0; again < 3; ++again)  // the third time from the converted copy
            ASSERT_TRUE(IsFresh(ReadAt(stream.Get(), n), n)) << GetParam() << " frame " << n;
        if (n > 0) {
            ASSERT_TRUE(IsFresh(ReadAt(stream.Get(), n - 1), n - 1)) << GetParam() << " frame " << n - 1;
        }
    }
}

// A copy of a fixture under a name of its own: no other test's pictures are cached for
// it. Removed again when the test ends.
class FileCopy {
public:
    explicit FileCopy(const std::string& name, const std::string& tag) {
        path = ::testing::TempDir() + tag + "-" + std::to_string(getpid()) +
               std::filesystem::path(name).extension().string();
        std::filesystem::copy_file(Fixture(name), path, std::filesystem::copy_options::overwrite_existing);
    }
    ~FileCopy() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::string path;
};

// Played backwards with the hint (the render's kRender_BackplayEnable): what the workers
// decode ahead is what a fresh decode shows, also when the direction turns and turns
// back; on the long-GOP files the read-ahead did the work of the steps across groups.
TEST_P(CacheServing, BackwardsWithReadAheadServesTheBytesOfAFreshDecode) {
    const std::string name = GetParam();
    FileCopy copy(std::string("cache/") + GetParam(), "backplay-" + name.substr(0, name.find('.')));
    CMoxComPtr<IMoxMediaReader> own = NewReader();
    ASSERT_EQ(own->Open(Wide(copy.path).c_str()), S_OK);
    {
        auto s = VideoOf(own.Get());
        ASSERT_TRUE(s);
        const double fps = 25;
        const auto backwards = [&](int n) {
            EXPECT_EQ(s->SeekTo(FrameNumberToPTS(n, fps), MoxSeekFlag::kSeek_Accurate | MoxSeekFlag::kSeek_Backward),
                      FrameNumberToPTS(n, fps));
            TestFrame frame(kWidth, kHeight);
            EXPECT_EQ(s->ReadFrame(&frame), S_OK) << "frame " << n;
            return frame.Pixels();
        };
        for (int n = frames - 1; n >= 0; --n) {
            ASSERT_TRUE(IsFresh(backwards(n), n)) << name << " backwards " << n;
        }
        for (int n = frames / 3; n < frames / 2; ++n) {
            ASSERT_TRUE(IsFresh(ReadAt(s.Get(), n), n)) << name << " on " << n;
        }
        for (int n = frames / 2; n >= 0; n -= 2) {
            ASSERT_TRUE(IsFresh(backwards(n), n)) << name << " again " << n;
        }
    }
}

// A jump backwards decodes the frame's own group and, beside it, the group before on the
// workers; a frame of that group is then waited for and served, not decoded again.
TEST(CacheWork, PlayingBackwardsReadsTheGroupBeforeAhead) {
    FileCopy copy("cache/hevc.mkv", "readahead");
    auto reader = NewReader();
    ASSERT_EQ(reader->Open(Wide(copy.path).c_str()), S_OK);
    {
        auto stream = VideoOf(reader.Get());
        ASSERT_TRUE(stream);
        const std::int32_t backwards = MoxSeekFlag::kSeek_Accurate | MoxSeekFlag::kSeek_Backward;
        TestFrame frame(kWidth, kHeight);
        stream->SeekTo(FrameNumberToPTS(66, 25), backwards);  // groups of 24: its own starts at 48
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
        stream->SeekTo(FrameNumberToPTS(30, 25), backwards);  // in the group at 24
        ASSERT_EQ(stream->ReadFrame(&frame), S_OK);
        EXPECT_GE(Work(reader.Get(), L"ReadAhead"), 20);
        EXPECT_EQ(Work(reader.Get(), L"Cached"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CacheServing,
                         ::testing::Values("opengop.mp4", "hevc.mkv", "vfr.mkv", "intra.mov", "bunched.mkv"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Stepping back one frame at a time through groups of 24 pictures: the first step decodes
// the group that holds it, the next steps are served until that group's keyframe. (A copy
// of the file under a name of its own, so no other test's pictures are cached for it.)
TEST(CacheWork, SteppingBackDecodesAGroupPerGroupCrossed) {
    std::string copy = ::testing::TempDir() + "stepback-" + std::to_string(getpid()) + ".mp4";
    std::filesystem::copy_file(Fixture("cache/opengop.mp4"), copy, std::filesystem::copy_options::overwrite_existing);
    auto reader = NewReader();
    ASSERT_EQ(reader->Open(Wide(copy).c_str()), S_OK);
    auto stream = VideoOf(reader.Get());
    ASSERT_TRUE(stream);
    ReadAt(stream.Get(), 90);
    std::int64_t decoded = Work(reader.Get(), L"Decoded");
    for (int n = 89; n >= 60; --n) ReadAt(stream.Get(), n);
    // 30 steps cross from the group at 72 into the one at 48: two groups and the
    // decoder's delay each, against about 12 pictures per step without the cache.
    EXPECT_LE(Work(reader.Get(), L"Decoded") - decoded, 2 * (24 + 8));
    EXPECT_GE(Work(reader.Get(), L"Cached"), 25);
    stream.Reset();  // the stream holds the file open (Windows will not remove an open file)
    reader.Reset();
    std::filesystem::remove(copy);
}

}  // namespace
