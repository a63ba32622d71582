// The video and the audio stream of one file work from two threads at once, each
// seeking on its own, and deliver what they deliver alone.
#include <gtest/gtest.h>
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

}  // namespace
