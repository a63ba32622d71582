// Files that change under streams the pool lets go and opens again (this suite runs with
// one open input): a file replaced (by one of the same size and times: only the inode
// tells), deleted or cut fails every read from the first one after the change is seen,
// whether the stream's input stayed open or was opened again; never a picture of the
// file as it was, or of another file. And one file in a thousand readers.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "../support/TempDir.h"
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxResults.h"
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

using namespace mediatest;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 128, kHeight = 96;

[[maybe_unused]] std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

struct Clip {
    CMoxComPtr<IMoxMediaReader> reader;
    CMoxComPtr<IMoxMediaStream> video;
};

Clip OpenClip(const fs::path& path) {
    Clip c;
    c.reader = NewReader();
    if (c.reader && c.reader->Open(Wide(path.string()).c_str()) == S_OK)
        c.video = OpenStream(c.reader.Get(), MoxStreamType::kStreamType_Video);
    return c;
}

HRESULT ReadAt(IMoxMediaStream* stream, int frame, std::vector<std::uint8_t>* pixels = nullptr) {
    stream->SeekTo(FrameNumberToPTS(frame, 25), 1);
    TestFrame f(kWidth, kHeight);
    const HRESULT hr = stream->ReadFrame(&f);
    if (pixels) *pixels = f.Pixels();
    return hr;
}

#ifndef _WIN32
// Puts a copy of `from` at `path` as a new file (another inode) with the size and the
// modification time the file there has now.
void ReplaceKeepingSizeAndTimes(const fs::path& from, const fs::path& path) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const fs::path fresh = path.string() + ".new";
    fs::copy_file(from, fresh, fs::copy_options::overwrite_existing);
    fs::resize_file(fresh, static_cast<std::uintmax_t>(before.st_size));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, fresh.c_str(), times, 0), 0);
    fs::rename(fresh, path);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_NE(after.st_ino, before.st_ino);
}
#endif

// What happens to the file, and whether the stream's input was let go before it (another
// stream took the one open input) or stayed open and another reader opened the path.
struct Change {
    const char* name;
    bool letGo;
};

class ChangedFile : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedFile, FailsEveryReadFromTheFirstAfterTheChangeIsSeen) {
#ifdef _WIN32
    GTEST_SKIP() << "replacing or deleting a file another handle has open is refused on Windows";
#else
    const Change& change = GetParam();
    moxtest::TempDir dir;
    const fs::path path = dir.Path() / "clip.mp4";
    fs::copy_file(Fixture("h264aac.mp4"), path);
    Clip clip = OpenClip(path);
    ASSERT_TRUE(clip.video);
    std::vector<std::uint8_t> before;
    ASSERT_EQ(ReadAt(clip.video.Get(), 10, &before), S_OK);
    Clip other = OpenClip(Fixture("mpeg4.mkv"));
    ASSERT_TRUE(other.video);
    const std::string what = change.name;
    if (what == "replaced") ReplaceKeepingSizeAndTimes(Fixture("h264.mp4"), path);
    if (what == "deleted") fs::remove(path);
    if (what == "cut") fs::resize_file(path, fs::file_size(path) / 3);
    if (change.letGo) {
        ASSERT_EQ(ReadAt(other.video.Get(), 5), S_OK);  // takes the one input: the clip's goes
    } else if (what != "deleted") {
        Clip seer = OpenClip(path);  // a reader of the path sees the file is another now
        EXPECT_EQ(static_cast<bool>(seer.video), what == "replaced");
    }
    LogCapture log;
    std::vector<HRESULT> results;
    for (int frame : {10, 40, 11}) results.push_back(ReadAt(clip.video.Get(), frame));
    log.Stop();
    const std::wstring error = LastError(clip.reader.Get());
    if (what == "deleted" && !change.letGo) {
        // Nothing saw the change: the input still reads the file as it was opened, whole.
        EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, S_OK}));
        return;
    }
    EXPECT_EQ(results, (std::vector<HRESULT>{MOX_E_MEDIA, MOX_E_MEDIA, MOX_E_MEDIA}));
    EXPECT_NE(error.find(L"video: the file changed after it was opened"), std::wstring::npos) << Narrow(error);
    EXPECT_NE(error.find(Wide(path.string())), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(log.Count(L"the file changed after it was opened"), 1u);
    // Opened anew, the path reads as the file it holds now.
    if (what == "replaced") {
        Clip again = OpenClip(path);
        ASSERT_TRUE(again.video);
        std::vector<std::uint8_t> now;
        EXPECT_EQ(ReadAt(again.video.Get(), 10, &now), S_OK);
        EXPECT_NE(now, before);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedFile,
                         ::testing::Values(Change{"replaced", true}, Change{"replaced", false}, Change{"deleted", true},
                                           Change{"deleted", false}, Change{"cut", true}, Change{"cut", false}),
                         [](const auto& info) {
                             return std::string(info.param.name) + (info.param.letGo ? "_LetGo" : "_StayedOpen");
                         });

#ifndef _WIN32
int OpenDescriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (readdir(dir)) ++n;
    closedir(dir);
    return n - 3;  // ".", ".." and the listing's own
}
#endif

// The same file in a thousand readers, each with its video stream: the file is probed
// once (every reader publishes the one media information), a reader in every seven reads
// its frame right (each opening its stream anew), and the process holds no more
// descriptors than the pool leaves open.
TEST(SameFile, AThousandReadersShareOneProbeAndFewDescriptors) {
    const fs::path path = Fixture("h264aac.mp4");
    Clip first = OpenClip(path);
    ASSERT_TRUE(first.video);
    std::vector<std::vector<std::uint8_t>> frames(10);
    for (int f = 0; f < 10; ++f)
        ASSERT_EQ(ReadAt(first.video.Get(), f * 9, &frames[static_cast<std::size_t>(f)]), S_OK);
    CMoxComPtr<IMoxProperties> info;
    ASSERT_EQ(first.reader->GetMediaInfo(info.Out()), S_OK);
#ifndef _WIN32
    const int descriptors = OpenDescriptors();
#endif
    std::vector<Clip> clips;
    for (int i = 0; i < 1000; ++i) clips.push_back(OpenClip(path));
    int shared = 0, wrong = 0, failed = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        Clip& c = clips[i];
        if (!c.video) {
            ++failed;
            continue;
        }
        CMoxComPtr<IMoxProperties> mine;
        c.reader->GetMediaInfo(mine.Out());
        shared += mine.Get() == info.Get() ? 1 : 0;
        if (i % 7 != 0) continue;
        std::vector<std::uint8_t> got;
        const int f = static_cast<int>(i % 10);
        if (ReadAt(c.video.Get(), f * 9, &got) != S_OK) ++failed;
        wrong += got != frames[static_cast<std::size_t>(f)] ? 1 : 0;
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(shared, 1000);
#ifndef _WIN32
    EXPECT_LE(OpenDescriptors(), descriptors + 1);  // the pool's one input
#endif
}

}  // namespace
