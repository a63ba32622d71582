// The video and the audio stream of one file work from two threads at once, each
// seeking on its own, and deliver what they deliver alone; a stream played backwards
// closes safely while its read-ahead decodes on the platform's workers.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif
#include <filesystem>
#include <thread>
#include "MediaTestUtil.h"
#include "TestFrame.h"
#include "mox/MoxFrmRateCalc.h"

using namespace mediatest;

namespace {

const int kOrder[] = {5, 40, 12, 70, 3, 60, 61, 62, 20, 0};

std::vector<std::vector<std::uint8_t>> Pictures(IMoxMediaStream* video) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int n : kOrder) {
        video->SeekTo(FrameNumberToPTS(n, 25), 1);
        TestFrame frame(128, 96);
        EXPECT_EQ(video->ReadFrame(&frame), S_OK);
        out.push_back(frame.Pixels());
    }
    return out;
}

std::vector<std::uint8_t> Sound(IMoxMediaStream* audio) {
    std::vector<std::uint8_t> out;
    audio->SetFrameBytes(7056, 0);
    for (int n : kOrder) {
        audio->SeekTo(FrameNumberToPTS(n, 25), 1);
        CMoxComPtr<IMoxDecodedSample> sample;
        EXPECT_EQ(audio->ReadSample(sample.Out()), S_OK);
        if (sample) out.insert(out.end(), sample->GetData(), sample->GetData() + sample->GetByteCount());
    }
    return out;
}

TEST(Concurrency, VideoAndAudioOfOneFileWorkFromTwoThreads) {
    auto reader = OpenFixture("late.mkv");
    auto video = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    auto audio = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(video && audio);
    const auto pictures = Pictures(video.Get());
    const auto sound = Sound(audio.Get());
    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<std::uint8_t>> pictures2;
        std::vector<std::uint8_t> sound2;
        std::thread a([&] { pictures2 = Pictures(video.Get()); });
        std::thread b([&] { sound2 = Sound(audio.Get()); });
        a.join();
        b.join();
        EXPECT_EQ(pictures2, pictures);
        EXPECT_EQ(sound2, sound);
    }
}

TEST(Concurrency, OneStreamCalledFromTwoThreadsStaysConsistent) {
    auto reader = OpenFixture("mjpeg.avi");
    auto video = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(video);
    auto work = [&] {
        TestFrame frame(128, 96);
        for (int i = 0; i < 40; ++i) {
            video->SeekTo(FrameNumberToPTS(i * 7 % 75, 25), 1);
            EXPECT_GE(video->ReadFrame(&frame), 0);
            video->Skip(1, nullptr);
            reader->EnableStream(2, i % 5 != 0);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
}

// Each round a fresh copy of the file (nothing of it cached), a backwards seek that starts
// the read-ahead, and the stream and reader let go at once or after a few steps, turning
// direction on the way: the read-ahead is stopped and waited for, nothing it used is freed
// under it (the sanitizer builds run this), and the next reader sees sound pictures.
TEST(Concurrency, StreamPlayedBackwardsClosesWhileItsReadAheadRuns) {
    const std::int32_t backwards = MoxSeekFlag::kSeek_Accurate | MoxSeekFlag::kSeek_Backward;
    for (int round = 0; round < 6; ++round) {
        const std::string copy = ::testing::TempDir() + "readahead-" + std::to_string(getpid()) + "-" +
                                 std::to_string(round) + ".mkv";
        std::filesystem::copy_file(Fixture("cache/hevc.mkv"), copy, std::filesystem::copy_options::overwrite_existing);
        {
            auto reader = NewReader();
            ASSERT_EQ(reader->Open(Wide(copy).c_str()), S_OK);
            auto video = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
            ASSERT_TRUE(video);
            TestFrame frame(128, 96);
            for (int step = 0; step < round; ++step) {
                video->SeekTo(FrameNumberToPTS(70 - step, 25), step % 3 == 2 ? 1 : backwards);
                EXPECT_EQ(video->ReadFrame(&frame), S_OK);
            }
            if (round == 0) video->SeekTo(FrameNumberToPTS(50, 25), backwards);
        }
        std::filesystem::remove(copy);
    }
}

// Playing on reads the next pictures ahead on the workers: the stream closes safely in
// the middle of that, and a seek after playing on shows the frame sought, as a stream that
// never played shows it.
TEST(Concurrency, StreamPlayingOnClosesWhileItReadsAhead) {
    const auto pixelsAt = [](IMoxMediaStream* video, int n) {
        video->SeekTo(FrameNumberToPTS(n, 25), 1);
        TestFrame frame(128, 96);
        EXPECT_EQ(video->ReadFrame(&frame), S_OK) << n;
        return frame.Pixels();
    };
    auto first = OpenFixture("cache/hevc.mkv");
    auto plain = OpenStream(first.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_TRUE(plain);
    const std::vector<std::uint8_t> at5 = pixelsAt(plain.Get(), 5);
    for (int round = 0; round < 6; ++round) {
        auto reader = OpenFixture("cache/hevc.mkv");
        auto video = OpenStream(reader.Get(), MoxStreamType::kStreamType_Video);
        ASSERT_TRUE(video);
        TestFrame frame(128, 96);
        for (int n = 0; n < 3 + round * 3; ++n) {
            EXPECT_EQ(video->ReadFrame(&frame), S_OK);
            video->Skip(1, nullptr);
        }
        if (round % 2 == 1) {
            EXPECT_EQ(pixelsAt(video.Get(), 5), at5) << "round " << round;
        }
    }  // let go with the read-ahead running
}

}  // namespace
