// One source timeline, two host threads: one renders the pictures while the other
// renders the sound, and both give what a single thread gives.
#include <thread>
#include "SourceHost.h"

namespace {

using namespace sourcetest;

// Plays 500 frames of picture and sound from one source, first one after the other on a timeline
// of its own, then on two threads that share a second timeline. Each frame is reduced to one hash
// of its content and stamps. The two runs must give equal lists, so a frame that is swapped,
// repeated or damaged by the other thread shows up.
constexpr std::int32_t kFrames = 500;

std::uint64_t Hash(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    // Multiplying after each byte makes the result depend on byte order. The product wraps modulo
    // 2^64, which is well defined for unsigned numbers.
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::vector<std::uint64_t> PlayVideo(IMoxRender* render) {
    std::vector<std::uint64_t> hashes;
    render->Seek(0, nullptr);
    for (std::int32_t n = 0; n < kFrames; ++n) {
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
        render->Prepare(frame.Get());
        render->Render(frame.Get());
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        // Start time and frame number are mixed in, so a right picture with a wrong stamp also
        // differs.
        hashes.push_back(Hash(Pixels(frame.Get())) ^ static_cast<std::uint64_t>(start) ^
                         static_cast<std::uint64_t>(SourceFrameNumber(frame.Get())));
        render->Advance(1, nullptr);
    }
    render->Close();
    return hashes;
}

std::vector<std::uint64_t> PlayAudio(IMoxRender* render) {
    std::vector<std::uint64_t> hashes;
    render->Seek(0, nullptr);
    for (std::int32_t n = 0; n < kFrames; ++n) {
        std::uint32_t bytes = 0;
        // The size is asked for each frame because it can vary with the frame number.
        render->Control(MoxControl::kControl_FrameBytes, n, &bytes);
        CMoxComPtr<IMoxFrame> frame = NewAudioFrame(bytes);
        render->Prepare(frame.Get());
        render->Render(frame.Get());
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        hashes.push_back(Hash(Bytes(frame.Get())) ^ static_cast<std::uint64_t>(start));
        render->Advance(1, nullptr);
    }
    render->Close();
    return hashes;
}

using SourceConcurrency = SourceTest;

TEST_F(SourceConcurrency, PicturesAndSoundOnTwoThreadsEqualOneThread) {
    const std::wstring path = Wide(Fixture("source/av21.mkv"));
    CMoxComPtr<IMoxTimelineBase> alone = NewSource();
    ASSERT_EQ(SetPath(alone.Get(), path), S_OK);
    Renders single = RendersOf(alone.Get());
    const std::vector<std::uint64_t> video = PlayVideo(single.video.Get());
    const std::vector<std::uint64_t> audio = PlayAudio(single.audio.Get());
    ASSERT_NE(video.front(), video.back());  // real pictures and real sound, not empty frames
    ASSERT_NE(audio.front(), audio.back());

    CMoxComPtr<IMoxTimelineBase> shared = NewSource();
    ASSERT_EQ(SetPath(shared.Get(), path), S_OK);
    Renders both = RendersOf(shared.Get());
    std::vector<std::uint64_t> video2, audio2;
    // Each thread fills a vector of its own, which is read only after the join, so the test needs
    // no lock. The renders outlive both threads.
    std::thread pictures([&] { video2 = PlayVideo(both.video.Get()); });
    std::thread sound([&] { audio2 = PlayAudio(both.audio.Get()); });
    pictures.join();
    sound.join();
    EXPECT_EQ(video2, video);
    EXPECT_EQ(audio2, audio);
}

}  // namespace
