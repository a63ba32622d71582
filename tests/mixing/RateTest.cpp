// Clips of another frame rate in a 25 fps timeline play at their real speed: every
// output frame shows the file's picture of its time, the sound keeps step with it, and
// the clip's length and trims are counted in the timeline's frames.
#include <cmath>
#include <cstdlib>
#include "MixHost.h"

namespace {

using namespace mixtest;
namespace R = MoxKey::Render;
namespace S = MoxKey::Source;

struct Clip {
    const char* file;
    std::int64_t num;       // the file's rate is num / 1001
    std::int32_t frames;    // its own frames
    std::int32_t rendered;  // 25 fps frames before its end: first n with n / 25 >= frames * 1001 / num
};
const Clip kClips[] = {{"mixing/id23976.mkv", 24000, 72, 76}, {"mixing/id2997.mkv", 30000, 90, 76}};

// The picture shown at time n / 25: the last one that starts at or before it.
std::int32_t PictureAt(std::int32_t n, const Clip& clip) {
    return static_cast<std::int32_t>(std::int64_t{n} * clip.num / (25 * 1001));
}

using Rates = SourceTest;

TEST_F(Rates, EveryFrameShowsThePictureOfItsTime) {
    for (const Clip& clip : kClips) {
        HostTimeline host;
        Placed placed = host.Add(clip.file, 0, 1);
        EXPECT_EQ(GetInt(placed.sourceProps.Get(), S::kSource_TotalFrameCount), clip.frames) << clip.file;
        EXPECT_EQ(GetInt(placed.sourceProps.Get(), R::kRender_TotalFrameCount), clip.rendered) << clip.file;
        const MoxRange range = GetRange(placed.sourceProps.Get(), R::kRender_RangFrameNumber);
        EXPECT_EQ(range.start, 0);
        EXPECT_EQ(range.end, clip.rendered - 1) << clip.file;
        host.Cover(clip.rendered);
        const auto pictures = host.Pictures(clip.rendered);
        for (std::int32_t n = 0; n < clip.rendered; ++n)
            EXPECT_EQ(NumberOf(pictures[static_cast<std::size_t>(n)]), PictureAt(n, clip))
                << clip.file << " frame " << n;
    }
}

// The click sits at the start of picture 30; it must be heard within one output frame of
// the first output frame that shows picture 30 or a later one.
TEST_F(Rates, TheClickLandsWithinAFrameOfItsFlash) {
    for (const Clip& clip : kClips) {
        HostTimeline host;
        host.Add(clip.file, 0, 1);
        host.Cover(clip.rendered);
        const auto pictures = host.Pictures(clip.rendered);
        std::int32_t flash = -1;
        for (std::int32_t n = 0; n < clip.rendered && flash < 0; ++n)
            if (NumberOf(pictures[static_cast<std::size_t>(n)]) >= 30) flash = n;  // 29.97 to 25 skips some
        const std::vector<std::int16_t> sound = host.Sound(clip.rendered);
        std::int64_t first = -1;
        for (std::size_t i = 0; i < sound.size() && first < 0; ++i)
            if (std::abs(sound[i]) > 16000) first = static_cast<std::int64_t>(i);
        ASSERT_GE(flash, 0) << clip.file;
        ASSERT_GE(first, 0) << clip.file;
        const std::int64_t clickFrame = first / 2 / 1764;  // 1764 stereo samples a frame
        EXPECT_LE(std::llabs(clickFrame - flash), 1) << clip.file << " flash " << flash << " click " << clickFrame;
        EXPECT_EQ(sound.size(), static_cast<std::size_t>(clip.rendered) * 3528);
    }
}

// A trim the host set at the file's rate stays the same span of time at 25 fps, and a
// change back to the file's rate gives back the file's own count, without drift.
TEST_F(Rates, ATrimKeepsItsSpanOfTimeAndRatesGoBackWithoutDrift) {
    CMoxComPtr<IMoxTimelineBase> source = NewSource();
    CMoxComPtr<IMoxProperties> props = PropsOf(source.Get());
    ASSERT_EQ(SetPath(source.Get(), Wide(Fixture("mixing/id23976.mkv"))), S_OK);
    const MoxRational own = GetRational(props.Get(), S::kSource_Framerate);
    ASSERT_EQ(props->SetRational(R::kRender_Framerate, MoxRational{25, 1}), S_OK);
    EXPECT_EQ(GetInt(props.Get(), R::kRender_TotalFrameCount), 76);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(props->SetRational(R::kRender_Framerate, own), S_OK);
        ASSERT_EQ(props->SetRational(R::kRender_Framerate, MoxRational{25, 1}), S_OK);
    }
    EXPECT_EQ(GetInt(props.Get(), R::kRender_TotalFrameCount), 76);
    EXPECT_EQ(GetRange(props.Get(), R::kRender_RangFrameNumber).end, 75);
    ASSERT_EQ(props->SetRational(R::kRender_Framerate, own), S_OK);
    EXPECT_EQ(GetInt(props.Get(), R::kRender_TotalFrameCount), 72);
    // Pictures 24 to 47 (1.001 s to 2.002 s) are 25 fps frames 26 to 50.
    ASSERT_EQ(props->SetRange(R::kRender_RangFrameNumber, MoxRange{24, 47}), S_OK);
    ASSERT_EQ(props->SetRational(R::kRender_Framerate, MoxRational{25, 1}), S_OK);
    const MoxRange trimmed = GetRange(props.Get(), R::kRender_RangFrameNumber);
    EXPECT_EQ(trimmed.start, 26);
    EXPECT_EQ(trimmed.end, 50);
}

// A clip trimmed to pictures 30 to 59 of its file plays exactly those in a 25 fps timeline
// (each output frame the picture of its time, the first one picture 30 or, where the
// file is faster than the timeline, the first picture shown at or after it).
TEST_F(Rates, ATrimmedClipPlaysThePicturesOfItsRange) {
    for (const Clip& clip : kClips) {
        HostTimeline host;
        Placed placed = host.Add(clip.file, 0, 1, MoxRange{30, 59});
        const MoxRange range = GetRange(placed.sourceProps.Get(), R::kRender_RangFrameNumber);
        const std::int32_t frames = range.end - range.start + 1;
        host.Cover(frames);
        const auto pictures = host.Pictures(frames);
        for (std::int32_t n = 0; n < frames; ++n)
            EXPECT_EQ(NumberOf(pictures[static_cast<std::size_t>(n)]), PictureAt(range.start + n, clip))
                << clip.file << " frame " << n;
        EXPECT_LE(NumberOf(pictures.front()), 31) << clip.file;
        EXPECT_GE(NumberOf(pictures.front()), 30) << clip.file;
        EXPECT_LE(NumberOf(pictures.back()), 59) << clip.file;
    }
}

// At the file's own rate the sound of a clip trimmed to start at picture 30 starts there:
// the click at the start of picture 30 is the first thing of output frame 0.
TEST_F(Rates, ATrimmedClipsSoundStartsAtItsInPoint) {
    for (const Clip& clip : kClips) {
        HostTimeline host(MoxRational{clip.num, 1001});
        host.Add(clip.file, 0, 1, MoxRange{30, 59});
        host.Cover(30);
        const std::vector<std::int16_t> sound = host.Sound(1, 8192);
        std::int64_t first = -1;
        for (std::size_t i = 0; i < sound.size() && first < 0; ++i)
            if (std::abs(sound[i]) > 16000) first = static_cast<std::int64_t>(i);
        EXPECT_GE(first, 0) << clip.file;
        EXPECT_LT(first, 2 * 45) << clip.file;  // within the first millisecond
    }
}

// Rates within 1e-4 of each other are one rate: the published 2997003/100000 of a
// 30000/1001 file leaves counts and pictures as they are; so does an unusable rate.
TEST_F(Rates, RatesWithinATenThousandthChangeNothing) {
    for (const MoxRational rate : {MoxRational{30000, 1001}, MoxRational{2997003, 100000}, MoxRational{0, 1}}) {
        CMoxComPtr<IMoxTimelineBase> source = NewSource();
        CMoxComPtr<IMoxProperties> props = PropsOf(source.Get());
        ASSERT_EQ(SetPath(source.Get(), Wide(Fixture("mixing/id2997.mkv"))), S_OK);
        props->SetRational(R::kRender_Framerate, rate);
        EXPECT_EQ(GetInt(props.Get(), R::kRender_TotalFrameCount), 90) << rate.num;
        CMoxComPtr<IMoxRender> video = RendersOf(source.Get()).video;
        ASSERT_EQ(video->Seek(45, nullptr), S_OK);
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(64, 16);
        video->Prepare(frame.Get());
        ASSERT_EQ(video->Render(frame.Get()), S_OK);
        EXPECT_EQ(NumberOf(Pixels(frame.Get())), 45) << rate.num;
        video->Close();
    }
    // A negative rate keeps its refusal and changes nothing.
    CMoxComPtr<IMoxTimelineBase> source = NewSource();
    CMoxComPtr<IMoxProperties> props = PropsOf(source.Get());
    ASSERT_EQ(SetPath(source.Get(), Wide(Fixture("mixing/id2997.mkv"))), S_OK);
    EXPECT_EQ(props->SetRational(R::kRender_Framerate, MoxRational{-25, 1}), E_INVALIDARG);
    EXPECT_EQ(GetInt(props.Get(), R::kRender_TotalFrameCount), 90);
}

// Driven directly at another rate, the source's own renders follow the same clock: seeks
// land on the picture of the frame's time and the sound frames are sized at that rate.
TEST_F(Rates, TheSourceRendersSeekOnTheRenderClock) {
    const Clip& clip = kClips[0];
    CMoxComPtr<IMoxTimelineBase> source = NewSource();
    CMoxComPtr<IMoxProperties> props = PropsOf(source.Get());
    ASSERT_EQ(SetPath(source.Get(), Wide(Fixture(clip.file))), S_OK);
    ASSERT_EQ(props->SetRational(R::kRender_Framerate, MoxRational{25, 1}), S_OK);
    Renders renders = RendersOf(source.Get());
    for (const std::int32_t n : {75, 3, 50, 51, 0}) {
        ASSERT_EQ(renders.video->Seek(n, nullptr), S_OK);
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(64, 16);
        renders.video->Prepare(frame.Get());
        ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
        EXPECT_EQ(NumberOf(Pixels(frame.Get())), PictureAt(n, clip)) << n;
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        EXPECT_EQ(start, FrameNumberToPTS(n, 25.0) + 10000) << n;
    }
    EXPECT_EQ(renders.video->Seek(76, nullptr), S_OK);  // the video render does not bound seeks
    std::uint32_t bytes = 0;
    ASSERT_EQ(renders.audio->Control(MoxControl::kControl_FrameBytes, 7, &bytes), S_OK);
    EXPECT_EQ(bytes, 7056u);
    EXPECT_EQ(renders.audio->Seek(75, nullptr), S_OK);
    EXPECT_EQ(renders.audio->Seek(76, nullptr), MOX_E_ENDOFRANGE);
    renders.video->Close();
    renders.audio->Close();
}

}  // namespace
