// A trimmed source timeline as a host drives its renders: render frame n shows the file's
// frame range.start + n and plays its sound, in every order of seeks, renders and
// advances, past the range's end and where the range reaches past the file; a trim set at
// one rate keeps its pictures at another and comes back unchanged.
#include <cstdlib>
#include "IdentityMedia.h"

namespace {

using namespace sourcetest;
namespace R = MoxKey::Render;
namespace S = MoxKey::Source;

constexpr std::int32_t kFrames = kIdFrames;
constexpr std::int32_t kSamplesPerFrame = kIdSamplesPerFrame;

class Trimmed : public SourceTest {
protected:
    void Open(MoxRange range) {
        timeline = NewSource();
        ASSERT_TRUE(timeline);
        props = PropsOf(timeline.Get());
        ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("source/id50.mkv"))), S_OK);
        ASSERT_EQ(GetInt(props.Get(), S::kSource_TotalFrameCount), kFrames);
        ASSERT_EQ(props->SetRange(R::kRender_RangFrameNumber, range), S_OK);
        renders = RendersOf(timeline.Get());
        fps = FpsOf(props.Get());
    }
    void Release() {
        for (IMoxRender* render : {renders.video.Get(), renders.audio.Get()})
            if (render) render->Close();
        renders = Renders{};
        props.Reset();
        timeline.Reset();
    }
    void TearDown() override {
        Release();
        SourceTest::TearDown();
    }
    /// The picture at the video render's position: the file's frame it shows, after
    /// checking its frame number (the position) and its time (the file frame's, plus 1 ms;
    /// past the file's last frame the reader stamps the last picture).
    std::int32_t RenderPicture(std::int32_t shown) {
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(64, 48);
        EXPECT_EQ(renders.video->Prepare(frame.Get()), S_OK);
        EXPECT_EQ(renders.video->Render(frame.Get()), S_OK);
        EXPECT_EQ(SourceFrameNumber(frame.Get()), renders.video->GetPosition());
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        if (shown < kFrames) {
            EXPECT_EQ(start, FrameNumberToPTS(shown, fps) + 10000) << "frame " << shown;
        }
        return PictureNumber(frame.Get());
    }
    /// The sound at the audio render's position: the sample it starts with, after checking
    /// its size (that of the timeline frame shown) and its time.
    std::int32_t RenderSound(std::int32_t shown) {
        const std::int32_t local = renders.audio->GetPosition();
        std::uint32_t bytes = 0;
        EXPECT_EQ(renders.audio->Control(MoxControl::kControl_FrameBytes, local, &bytes), S_OK);
        EXPECT_EQ(bytes, static_cast<std::uint32_t>(kSamplesPerFrame * 4));
        CMoxComPtr<IMoxFrame> frame = NewAudioFrame(bytes);
        EXPECT_EQ(renders.audio->Prepare(frame.Get()), S_OK);
        EXPECT_EQ(renders.audio->Render(frame.Get()), S_OK);
        EXPECT_EQ(SourceFrameNumber(frame.Get()), local);
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        // The sound's clock is its byte offset: within a unit of the frame's time.
        EXPECT_LE(std::llabs(start - (FrameNumberToPTS(shown, fps) + 10000)), 1) << "frame " << shown;
        return FirstSample(frame.Get());
    }
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
    Renders renders;
    double fps = 0;
};

// One step of a host: seek to arg, advance by arg, or render (arg: the file's frame the
// render must show).
struct Step {
    char op;
    std::int32_t arg;
};
struct Order {
    const char* name;
    std::vector<Step> steps;
};

const Order kOrders[] = {
    {"render straight", {{'R', 20}, {'A', 1}, {'R', 21}, {'A', 1}, {'R', 22}}},
    {"seek then render", {{'S', 5}, {'R', 25}, {'S', 9}, {'R', 29}, {'S', 0}, {'R', 20}}},
    {"seek backwards", {{'S', 9}, {'R', 29}, {'S', 8}, {'R', 28}, {'S', 3}, {'R', 23}, {'A', 1}, {'R', 24}}},
    // The range bounds what a parent plays; driven past its end, the render goes on in the file.
    {"advance past the range's end",
     {{'S', 8}, {'R', 28}, {'A', 1}, {'R', 29}, {'A', 1}, {'R', 30}, {'A', 2}, {'R', 32}}},
    {"advance then seek", {{'A', 3}, {'R', 22}, {'S', 1}, {'R', 21}}},
};

TEST_F(Trimmed, EveryOrderShowsTheFramesOfTheRange) {
    for (const Order& order : kOrders) {
        for (const bool video : {true, false}) {
            SCOPED_TRACE(std::string(order.name) + (video ? " video" : " audio"));
            Open(MoxRange{20, 29});
            IMoxRender* render = video ? renders.video.Get() : renders.audio.Get();
            for (const Step& step : order.steps) {
                if (step.op == 'S') {
                    std::int32_t reached = -1;
                    ASSERT_EQ(render->Seek(step.arg, &reached), S_OK);
                    EXPECT_EQ(reached, step.arg);
                } else if (step.op == 'A') {
                    ASSERT_EQ(render->Advance(step.arg, nullptr), S_OK);
                } else if (video) {
                    EXPECT_EQ(RenderPicture(step.arg), step.arg);
                } else {
                    EXPECT_EQ(RenderSound(step.arg), SampleValue(std::int64_t{step.arg} * kSamplesPerFrame));
                }
            }
            Release();
        }
    }
}

TEST_F(Trimmed, TenFramesOfTheRangePlayedThroughAreTheFilesFramesTwentyToTwentyNine) {
    Open(MoxRange{20, 29});
    ASSERT_EQ(renders.video->Seek(0, nullptr), S_OK);
    ASSERT_EQ(renders.audio->Seek(0, nullptr), S_OK);
    for (std::int32_t n = 0; n < 10; ++n) {
        EXPECT_EQ(RenderPicture(20 + n), 20 + n);
        EXPECT_EQ(RenderSound(20 + n), SampleValue(std::int64_t{20 + n} * kSamplesPerFrame));
        ASSERT_EQ(renders.video->Advance(1, nullptr), S_OK);
        ASSERT_EQ(renders.audio->Advance(1, nullptr), S_OK);
    }
}

// A range reaching past the file: its frames past the last show the last picture, and the
// sound ends there as the file's sound ends.
TEST_F(Trimmed, ARangePastTheFileEndsWhereTheFileEnds) {
    Open(MoxRange{40, 59});
    ASSERT_EQ(renders.video->Seek(9, nullptr), S_OK);
    EXPECT_EQ(RenderPicture(49), 49);
    ASSERT_EQ(renders.video->Advance(1, nullptr), S_OK);
    EXPECT_EQ(RenderPicture(50), 49);
    ASSERT_EQ(renders.video->Seek(15, nullptr), S_OK);
    EXPECT_EQ(RenderPicture(55), 49);
    ASSERT_EQ(renders.video->Seek(2, nullptr), S_OK);  // and back inside the file
    EXPECT_EQ(RenderPicture(42), 42);

    ASSERT_EQ(renders.audio->Seek(9, nullptr), S_OK);
    EXPECT_EQ(RenderSound(49), SampleValue(49 * kSamplesPerFrame));
    EXPECT_EQ(renders.audio->Advance(1, nullptr), MOX_E_ENDOFRANGE);
    EXPECT_EQ(renders.audio->Seek(10, nullptr), MOX_E_ENDOFRANGE);
    EXPECT_EQ(renders.audio->GetPosition(), 9);
    ASSERT_EQ(renders.audio->Seek(0, nullptr), S_OK);
    EXPECT_EQ(RenderSound(40), SampleValue(40 * kSamplesPerFrame));
}

// A new range start while the renders play: the next frame is already the new range's.
TEST_F(Trimmed, ARangeMovedWhilePlayingMovesTheNextFrame) {
    Open(MoxRange{20, 29});
    ASSERT_EQ(renders.video->Seek(2, nullptr), S_OK);
    ASSERT_EQ(renders.audio->Seek(2, nullptr), S_OK);
    EXPECT_EQ(RenderPicture(22), 22);
    EXPECT_EQ(RenderSound(22), SampleValue(22 * kSamplesPerFrame));
    ASSERT_EQ(props->SetRange(R::kRender_RangFrameNumber, MoxRange{5, 14}), S_OK);
    ASSERT_EQ(renders.video->Advance(1, nullptr), S_OK);
    ASSERT_EQ(renders.audio->Advance(1, nullptr), S_OK);
    EXPECT_EQ(RenderPicture(8), 8);
    EXPECT_EQ(RenderSound(8), SampleValue(8 * kSamplesPerFrame));
}

// The trim set at the file's 30 fps, counted again at 25: the first render frame shows
// file frame 20 and the last one frame 28 or 29 (both in its span); back at 30 the trim is
// [20, 29] again, however often the rate changes.
TEST_F(Trimmed, ATrimAtAnotherRateShowsTheSamePicturesAndComesBackExactly) {
    Open(MoxRange{20, 29});
    const MoxRational own = GetRational(props.Get(), S::kSource_Framerate);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(props->SetRational(R::kRender_Framerate, MoxRational{25, 1}), S_OK);
        const MoxRange at25 = GetRange(props.Get(), R::kRender_RangFrameNumber);
        EXPECT_EQ(at25.start, 17);  // 17 / 25 s = 0.68 s, inside file frame 20
        EXPECT_EQ(at25.end, 24);    // ends at 1.0 s, where file frame 30 begins
        const double at25Fps = 25.0;
        ASSERT_EQ(renders.video->Seek(0, nullptr), S_OK);
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(64, 48);
        for (std::int32_t n = 0; n <= at25.end - at25.start; ++n) {
            ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
            ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
            const std::int32_t expected = PTSToFrameNumber(FrameNumberToPTS(at25.start + n, at25Fps), 30.0);
            EXPECT_EQ(PictureNumber(frame.Get()), expected) << "render frame " << n;
            ASSERT_EQ(renders.video->Advance(1, nullptr), S_OK);
        }
        ASSERT_EQ(renders.audio->Seek(0, nullptr), S_OK);
        std::uint32_t bytes = 0;
        ASSERT_EQ(renders.audio->Control(MoxControl::kControl_FrameBytes, 0, &bytes), S_OK);
        CMoxComPtr<IMoxFrame> sound = NewAudioFrame(bytes);
        ASSERT_EQ(renders.audio->Prepare(sound.Get()), S_OK);
        ASSERT_EQ(renders.audio->Render(sound.Get()), S_OK);
        EXPECT_EQ(FirstSample(sound.Get()), SampleValue(17 * 44100 / 25));  // the sound of 0.68 s

        ASSERT_EQ(props->SetRational(R::kRender_Framerate, own), S_OK);
        const MoxRange back = GetRange(props.Get(), R::kRender_RangFrameNumber);
        EXPECT_EQ(back.start, 20) << "round " << round;
        EXPECT_EQ(back.end, 29) << "round " << round;
        ASSERT_EQ(renders.video->Seek(0, nullptr), S_OK);
        EXPECT_EQ(RenderPicture(20), 20);
    }
}

// A new path shows the whole new file from its first frame: the trim was the old file's.
TEST_F(Trimmed, ANewPathForgetsTheTrim) {
    Open(MoxRange{20, 29});
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("source/id50.mkv"))), S_OK);
    const MoxRange range = GetRange(props.Get(), R::kRender_RangFrameNumber);
    EXPECT_EQ(range.start, 0);
    EXPECT_EQ(range.end, kFrames - 1);
    ASSERT_EQ(renders.video->Seek(3, nullptr), S_OK);
    EXPECT_EQ(RenderPicture(3), 3);
}

}  // namespace
