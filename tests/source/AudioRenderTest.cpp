// The source audio render as a host drives it: the sound of every frame equals the
// straight decode byte for byte, frame sizes follow Control(4096), seeks, the end of
// the source, and the empty frames of a render without sound.
#include <algorithm>
#include <numeric>
#include "SourceHost.h"
#include "mox/MoxLogger.h"

namespace {

using namespace sourcetest;

// Drives the audio render of a source timeline the way a host does and compares the bytes with a
// raw decode of the same file. Open makes the timeline, sets the path and fetches the render and
// the frame rate. Play then seeks and, for each frame, asks for its size, prepares, renders,
// checks the stamps and advances. Prepare is the step that opens the stream, so Render alone is
// refused. The sound of consecutive frames, put end to end, must equal the matching stretch of the
// raw file.
class AudioRender : public SourceTest {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it. The rate is read after
    // the path is set because it belongs to the file; tests that set another path read it again.
    void Open(const std::string& file) {
        timeline = NewSource();
        ASSERT_TRUE(timeline);
        props = PropsOf(timeline.Get());
        ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture(file))), S_OK);
        render = RendersOf(timeline.Get()).audio;
        ASSERT_TRUE(render);
        fps = FpsOf(props.Get());
    }
    // The references go before the base class cleans up. The null check covers a test whose Open
    // stopped before it got a render.
    void TearDown() override {
        if (render) render->Close();
        render.Reset();
        props.Reset();
        timeline.Reset();
        SourceTest::TearDown();
    }
    std::uint32_t FrameBytes(std::int32_t f) {
        std::uint32_t bytes = 0;
        EXPECT_EQ(render->Control(MoxControl::kControl_FrameBytes, f, &bytes), S_OK);
        return bytes;
    }
    /// Renders frames [first, first + count) after a seek to first; their bytes in a row.
    std::vector<std::uint8_t> Play(std::int32_t first, std::int32_t count) {
        std::vector<std::uint8_t> sound;
        // Starts at a value no seek reports, so a Seek that leaves it unwritten is noticed.
        std::int32_t reached = -1;
        EXPECT_EQ(render->Seek(first, &reached), S_OK);
        EXPECT_EQ(reached, first);
        for (std::int32_t f = first; f < first + count; ++f) {
            // The buffer is made anew for each frame because the size can differ from frame to
            // frame at rates that do not divide evenly.
            CMoxComPtr<IMoxFrame> frame = NewAudioFrame(FrameBytes(f));
            EXPECT_EQ(render->Prepare(frame.Get()), S_OK);
            EXPECT_EQ(render->Render(frame.Get()), S_OK);
            std::int64_t start = 0, duration = 0;
            frame->GetTime(&start, &duration);
            EXPECT_EQ(start, FrameNumberToPTS(f, fps) + 10000) << "frame " << f;
            EXPECT_EQ(SourceFrameNumber(frame.Get()), f);
            const std::vector<std::uint8_t> bytes = Bytes(frame.Get());
            sound.insert(sound.end(), bytes.begin(), bytes.end());
            std::int32_t done = -1;
            // The step is also taken after the last frame played, so a frame must still follow it.
            // In a source of 250 frames, playing 2 from 248 would fail here, on the step from 249.
            EXPECT_EQ(render->Advance(1, &done), S_OK);
            EXPECT_EQ(done, 1);
        }
        return sound;
    }
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
    CMoxComPtr<IMoxRender> render;
    double fps = 0;
};

// After a new path the sound is the new file's, without a Close in between; after a path
// that does not open it is nothing of the old file.
TEST_F(AudioRender, ANewPathDropsTheOpenStreamAtOnce) {
    Open("media/noise.wav");
    const std::vector<std::uint8_t> expected = Play(10, 3);
    // Closing here makes sure that the change to the tone file starts without an open stream; the
    // change back to the noise file is the one under test.
    render->Close();
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("source/tone10.wav"))), S_OK);
    fps = FpsOf(props.Get());
    Play(20, 2);  // the other file's stream is open now
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/noise.wav"))), S_OK);
    fps = FpsOf(props.Get());
    EXPECT_EQ(Play(10, 3), expected);
    EXPECT_NE(SetPath(timeline.Get(), Wide(Fixture("media/missing.wav"))), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewAudioFrame(7056);
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    // The result is not checked because no file can be opened now. The Render after it must still
    // succeed and give silence.
    render->Prepare(frame.Get());
    ASSERT_EQ(render->Render(frame.Get()), S_OK);
    const std::vector<std::uint8_t> bytes = Bytes(frame.Get());
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

// A file without sound fails the first open; a later path with sound decodes, without a
// Close in between.
TEST_F(AudioRender, ARenderWhoseFirstOpenFailedDecodesOnceALaterOpenSucceeds) {
    Open("media/mjpeg.avi");
    CMoxComPtr<IMoxFrame> frame = NewAudioFrame(7056);
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    render->Prepare(frame.Get());  // the open fails here
    ASSERT_EQ(render->Render(frame.Get()), S_OK);
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/noise.wav"))), S_OK);
    fps = FpsOf(props.Get());
    const std::vector<std::uint8_t> raw = ReadFile(Fixture("media/noise.raw"));
    const std::vector<std::uint8_t> sound = Play(12, 4);
    ASSERT_EQ(sound.size(), 4u * 7056u);
    // Four frames of 7056 bytes from frame 12 match the raw file from byte 84672. Frame 0 would
    // prove less, since a render that ignored the seek would pass too.
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), raw.begin() + 12 * 7056));
}

TEST_F(AudioRender, FramesRebuildTheDecodedSoundByteForByte) {
    Open("media/noise.wav");
    const std::vector<std::uint8_t> raw = ReadFile(Fixture("media/noise.raw"));
    const std::vector<std::uint8_t> sound = Play(0, 300);
    ASSERT_EQ(sound.size(), 300u * 7056u);
    // This form of std::equal takes its length from the first range, so the raw file must hold at
    // least 300 x 7056 = 2116800 bytes.
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), raw.begin()));
}

TEST_F(AudioRender, ASeekContinuesTheSoundAtTheFrame) {
    Open("media/noise.wav");
    const std::vector<std::uint8_t> raw = ReadFile(Fixture("media/noise.raw"));
    Play(0, 10);
    // The targets jump forward, back and forward again, and none continues the frames played
    // before, so each needs a real reposition. The file must be longer than 1140 frames, as the
    // last run ends at 1139 and advances once more.
    for (std::int32_t first : {500, 37, 1100}) {
        const std::vector<std::uint8_t> sound = Play(first, 40);
        ASSERT_EQ(sound.size(), 40u * 7056u);
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), raw.begin() + first * 7056)) << "from frame " << first;
    }
}

TEST_F(AudioRender, FrameSizesAt25FramesASecondAddUp) {
    Open("media/noise.wav");
    EXPECT_EQ(FrameBytes(0), 7056u);
    const std::int32_t total = GetInt(props.Get(), MoxKey::Source::kSource_TotalFrameCount);
    std::uint64_t sum = 0;
    for (std::int32_t f = 0; f < total; ++f) sum += FrameBytes(f);
    // The cast comes before the multiplication so that the product is formed in 64 bits.
    EXPECT_EQ(sum, static_cast<std::uint64_t>(total) * 7056u);
}

TEST_F(AudioRender, FrameSizesAtNtscRateAlternate) {
    Open("media/h264.mp4");  // no sound, but the render is sized at the file's rate
    // Each size is a multiple of 4: 5884 is 4 x 1471 and 5888 is 4 x 1472. Frames 4 and 5 are both
    // 5884, so a simple toggle between the two sizes would fail at frame 5.
    const std::uint32_t expected[] = {5884, 5888, 5884, 5888, 5884, 5884};
    for (std::int32_t f = 0; f < 6; ++f) EXPECT_EQ(FrameBytes(f), expected[f]) << "frame " << f;
}

TEST_F(AudioRender, TheEndOfTheSourceIsRefusedWithoutMoving) {
    Open("source/tone10.wav");
    // This source has 250 frames, so 249 is the last valid position. Both a seek and a step past
    // it must be refused with the position kept.
    ASSERT_EQ(render->Seek(249, nullptr), S_OK);
    EXPECT_EQ(render->Seek(250, nullptr), MOX_E_ENDOFRANGE);
    EXPECT_EQ(render->GetPosition(), 249);
    EXPECT_EQ(render->Advance(1, nullptr), MOX_E_ENDOFRANGE);
    EXPECT_EQ(render->GetPosition(), 249);
    // The refusals must not harm the render: the last frame can still be prepared and rendered.
    CMoxComPtr<IMoxFrame> frame = NewAudioFrame(FrameBytes(249));
    EXPECT_EQ(render->Prepare(frame.Get()), S_OK);
    EXPECT_EQ(render->Render(frame.Get()), S_OK);
}

TEST_F(AudioRender, ControlAnswersFrameBytesAndTheIdentifierOnly) {
    Open("media/noise.wav");
    std::uint32_t result = 0;
    EXPECT_EQ(render->Control(4097, 0, &result), E_NOTIMPL);
    EXPECT_EQ(render->Control(MoxControl::kControl_FrameBytes, 0, nullptr), E_POINTER);
    const GUID id = MoxCommon::CreateGuid();
    // The parameter carries the address of the GUID here, not a number, and this command needs no
    // result pointer, whereas the frame size request refuses a null one.
    EXPECT_EQ(render->Control(MoxControl::kControl_SetId, reinterpret_cast<std::intptr_t>(&id), nullptr), S_OK);
    // Only the low 32 bits of the parameter are the frame.
    EXPECT_EQ(render->Control(MoxControl::kControl_FrameBytes, (std::intptr_t{1} << 32) | 3, &result), S_OK);
    EXPECT_EQ(result, 7056u);
}

TEST_F(AudioRender, AFileWithoutSoundGivesStampedEmptyFrames) {
    Open("media/mjpeg.avi");
    ASSERT_EQ(render->Seek(5, nullptr), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewAudioFrame(7056);
    EXPECT_EQ(render->Prepare(frame.Get()), S_OK);
    EXPECT_EQ(render->Render(frame.Get()), S_OK);
    std::int64_t start = 0, duration = 0;
    frame->GetTime(&start, &duration);
    // A silent frame starts exactly at the time of its frame, without the 10000 that Play expects
    // on top for decoded sound.
    EXPECT_EQ(start, FrameNumberToPTS(5, fps));
    EXPECT_EQ(duration, FrameNumberToPTS(1, fps));
    EXPECT_EQ(SourceFrameNumber(frame.Get()), 5);
    const std::vector<std::uint8_t> bytes = Bytes(frame.Get());
    // The bytes are unsigned, so their sum is zero only if each one is. The largest possible sum,
    // 7056 x 255 = 1799280, fits an int.
    EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), 0), 0);
}

TEST_F(AudioRender, RenderingBeforeTheStreamIsOpenIsRefused) {
    Open("media/noise.wav");
    CMoxComPtr<IMoxFrame> frame = NewAudioFrame(7056);
    // No Prepare has run, so there is no open stream. The log text tells this case from the null
    // frame below, which gives the same code.
    EXPECT_EQ(render->Render(frame.Get()), E_POINTER);
    EXPECT_NE(LastLog().find(L"not init audio stream, please open audio stream first"), std::wstring::npos);
    EXPECT_EQ(render->Render(nullptr), E_POINTER);
}

TEST_F(AudioRender, CloseThenPrepareOpensTheStreamAgain) {
    Open("media/noise.wav");
    const std::vector<std::uint8_t> raw = ReadFile(Fixture("media/noise.raw"));
    Play(0, 3);
    ASSERT_EQ(render->Close(), S_OK);
    // The path is not set again: Close drops the stream only, and the Prepare inside Play opens it
    // anew at frame 60.
    const std::vector<std::uint8_t> sound = Play(60, 5);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), raw.begin() + 60 * 7056));
}

}  // namespace
