// The source video render as a host drives it: pictures equal to the reader's own
// decode and close to ffmpeg's, exact frame numbers and times, seeks, and the frames
// of a render that has no video stream.
#include <random>
#include "SourceHost.h"

namespace {

using namespace sourcetest;
namespace SR = MoxKey::SourceRender;

/// The reader's own decode of frame n, made beside the render with a fresh reader.
class ReferenceDecoder {
public:
    // Any failure on the way leaves m_stream null, which is what Ok() reports. The loop ends at
    // the first stream of type 2, so later streams of that type are ignored.
    ReferenceDecoder(const std::string& file, double fps) : m_fps(fps) {
        MoxCommon::GetInterface(CLSID_MoxMediaReader, nullptr, 0, IID_IMoxMediaReader, m_reader.OutVoid());
        if (!m_reader || FAILED(m_reader->Open(Wide(Fixture(file)).c_str()))) return;
        for (std::int32_t i = 0; i < m_reader->GetStreamCount() && !m_stream; ++i) {
            CMoxComPtr<IMoxProperties> info;
            std::int32_t type = 0;
            if (SUCCEEDED(m_reader->GetStreamInfo(i, info.Out())) &&
                SUCCEEDED(info->GetInt(MoxKey::Codec::Stream::kStream_Type, &type)) && type == 2)
                m_reader->GetStream(i, m_stream.Out());
        }
    }
    // Seeks before each read, so frames can be asked for in any order and one call does not depend
    // on the one before. The stream must exist: m_stream is used without a test. The frame size
    // given must match the render's target, since the pictures are compared byte for byte.
    std::vector<std::uint8_t> Frame(std::int32_t n, std::int32_t width, std::int32_t height) {
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(width, height);
        m_stream->SeekTo(FrameNumberToPTS(n, m_fps), 1);
        m_stream->ReadFrame(frame.Get());
        return Pixels(frame.Get());
    }
    bool Ok() const { return static_cast<bool>(m_stream); }

private:
    double m_fps;
    CMoxComPtr<IMoxMediaReader> m_reader;
    CMoxComPtr<IMoxMediaStream> m_stream;
};

// Holds one timeline with its properties and video render. A test calls Open first; fps and size
// are copies taken at that moment, so a test that sets another path has to read again whichever of
// them it goes on to use.
class VideoRender : public SourceTest {
protected:
    void Open(const std::string& file) {
        timeline = NewSource();
        ASSERT_TRUE(timeline);
        props = PropsOf(timeline.Get());
        ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture(file))), S_OK);
        render = RendersOf(timeline.Get()).video;
        ASSERT_TRUE(render);
        // Rate and size describe the file, so they are read after the path is set.
        fps = FpsOf(props.Get());
        size = GetSize(props.Get(), MoxKey::Source::kSource_Size);
    }
    void TearDown() override {
        // render is null when Open stopped early. All references must be gone before the base
        // class checks that nothing of the component is alive.
        if (render) render->Close();
        render.Reset();
        props.Reset();
        timeline.Reset();
        SourceTest::TearDown();
    }
    /// Prepare and Render of the current position into a new frame.
    CMoxComPtr<IMoxFrame> RenderFrame(std::int32_t width = 0, std::int32_t height = 0) {
        // Zero stands for the source's own size; files without video need an explicit one.
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(width ? width : size.cx, height ? height : size.cy);
        EXPECT_EQ(render->Prepare(frame.Get()), S_OK);
        EXPECT_EQ(render->Render(frame.Get()), S_OK);
        return frame;
    }
    // offset is what the render adds to the plain frame time: 10000 units for a decoded picture, 0
    // for a frame that was only stamped. The offset therefore also tells which of the two paths
    // Render took.
    void ExpectStamp(IMoxFrame* frame, std::int32_t n, std::int64_t offset) {
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        EXPECT_EQ(start, FrameNumberToPTS(n, fps) + offset) << "frame " << n;
        EXPECT_EQ(SourceFrameNumber(frame), n);
    }
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
    CMoxComPtr<IMoxRender> render;
    double fps = 0;
    MoxSize size{0, 0};
};

// frames must equal the number of pictures in the matching .bgra fixture, as the size check in the
// test relies on it.
struct VideoCase {
    const char* file;
    std::int32_t frames;
};
// Found by GoogleTest through the argument's namespace, so a failing case is shown by its file and
// not as raw bytes.
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.file; }

class SequentialPlay : public VideoRender, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(SequentialPlay, GivesEveryFrameAsTheReaderAndFfmpegDecodeIt) {
    const VideoCase& c = GetParam();
    Open(c.file);
    ReferenceDecoder reference(c.file, fps);
    ASSERT_TRUE(reference.Ok());
    const std::vector<std::uint8_t> ffmpeg = ReadFile(Fixture(std::string(c.file) + ".bgra"));
    const std::size_t pixels = static_cast<std::size_t>(size.cx) * size.cy;
    // This also guards the pointer arithmetic below: picture n starts at pixels * 4 * n, so a
    // shorter file would be read past its end.
    ASSERT_EQ(ffmpeg.size(), pixels * 4 * c.frames);
    std::int32_t reached = -1;
    ASSERT_EQ(render->Seek(0, &reached), S_OK);
    EXPECT_EQ(reached, 0);
    for (std::int32_t n = 0; n < c.frames; ++n) {
        CMoxComPtr<IMoxFrame> frame = RenderFrame();
        const std::vector<std::uint8_t> picture = Pixels(frame.Get());
        // The reader's decode must match exactly, while ffmpeg's only has to reach 40 dB. The
        // first finds errors in the render's seeking and stepping, the second finds a picture that
        // reader and render both get wrong.
        ASSERT_EQ(picture, reference.Frame(n, size.cx, size.cy)) << "frame " << n;
        EXPECT_GE(Psnr(picture.data(), ffmpeg.data() + pixels * 4 * n, pixels), 40.0) << "frame " << n;
        ExpectStamp(frame.Get(), n, 10000);  // one millisecond later than the decoder's time
        // Rendering does not move the position; it is Advance that steps on to n + 1 for the next
        // round.
        EXPECT_EQ(render->GetPosition(), n);
        std::int32_t done = -1;
        ASSERT_EQ(render->Advance(1, &done), S_OK);
        EXPECT_EQ(done, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SequentialPlay,
                         ::testing::Values(VideoCase{"media/h264.mp4", 150}, VideoCase{"media/mpeg4.mkv", 150},
                                           VideoCase{"media/mjpeg.avi", 75}));

TEST_F(VideoRender, RandomSeeksGiveTheFramesSought) {
    Open("media/h264.mp4");
    ReferenceDecoder reference("media/h264.mp4", fps);
    const std::vector<std::uint8_t> ffmpeg = ReadFile(Fixture("media/h264.mp4.bgra"));
    const std::size_t pixels = static_cast<std::size_t>(size.cx) * size.cy;
    // The fixed seed gives the same 20 frames on every run, so a failure can be repeated.
    std::mt19937 random(2026);
    for (int i = 0; i < 20; ++i) {
        // 150 is the frame count listed for this file above, so every target lies inside it.
        // Targets jump both forwards and backwards.
        const std::int32_t n = static_cast<std::int32_t>(random() % 150);
        std::int32_t reached = -1;
        ASSERT_EQ(render->Seek(n, &reached), S_OK);
        EXPECT_EQ(reached, n);
        CMoxComPtr<IMoxFrame> frame = RenderFrame();
        const std::vector<std::uint8_t> picture = Pixels(frame.Get());
        ASSERT_EQ(picture, reference.Frame(n, size.cx, size.cy)) << "frame " << n;
        EXPECT_GE(Psnr(picture.data(), ffmpeg.data() + pixels * 4 * n, pixels), 40.0) << "frame " << n;
        ExpectStamp(frame.Get(), n, 10000);
    }
}

TEST_F(VideoRender, SeeksAimAtTheMiddleOfTheFrameAndSkipTheFrameAlreadyShown) {
    Open("media/mpeg4.mkv");  // 25 frames a second: half a frame is 200000 units
    // The capture must exist before the first seek, because the test judges seeks by their log
    // lines alone.
    LogCapture log;
    ASSERT_EQ(render->Seek(10, nullptr), S_OK);
    RenderFrame();
    ASSERT_EQ(render->Seek(10, nullptr), S_OK);  // the decoder stands on frame 10
    ASSERT_EQ(render->Advance(1, nullptr), S_OK);
    ASSERT_EQ(render->Seek(11, nullptr), S_OK);  // and now on frame 11
    const std::string text = log.Text();
    // Frame 10 begins at 10 * 400000 = 4000000, and half a frame more gives 4200000. Aiming at the
    // middle keeps a rounding error in the time from landing on a neighbouring frame.
    EXPECT_EQ(Count(text, "seek source video index:10, timePos:4200000  [MoxSourceVideoRender.cpp, "), 1u) << text;
    // Counting the prefix without an index shows that neither the second seek to 10 nor the one to
    // 11 reached the decoder.
    EXPECT_EQ(Count(text, "seek source video index:"), 1u) << text;
    EXPECT_EQ(Count(text, "not exact"), 0u) << text;
}

TEST_F(VideoRender, AFileWithoutVideoGivesStampedUndecodedFrames) {
    Open("media/noise.wav");
    // Without a stream the seek still succeeds and sets the position, which the stamps then follow
    // from 3 to 5.
    EXPECT_EQ(render->Seek(3, nullptr), S_OK);
    for (std::int32_t n = 3; n < 6; ++n) {
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(16, 16);
        frame->GetImage(nullptr);
        CMoxComPtr<IMoxImage> image;
        frame->GetImage(image.Out());
        // In BGRA order this colour is stored as 56 34 12 FF. The first byte still being 0x56
        // after Render shows that the picture was not overwritten.
        image->Fill(0xFF123456u);
        EXPECT_EQ(render->Prepare(frame.Get()), S_OK);
        EXPECT_EQ(render->Render(frame.Get()), S_OK);
        ExpectStamp(frame.Get(), n, 0);
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        EXPECT_EQ(duration, FrameNumberToPTS(1, fps));
        EXPECT_EQ(Pixels(frame.Get())[0], 0x56);  // not decoded
        std::int32_t done = -1;
        EXPECT_EQ(render->Advance(1, &done), S_OK);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(render->GetPosition(), n + 1);  // one step, not two
    }
}

TEST_F(VideoRender, ARenderWhoseFirstOpenFailedDecodesOnceALaterOpenSucceeds) {
    Open("media/noise.wav");
    RenderFrame(16, 16);  // the open fails here
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/mjpeg.avi"))), S_OK);
    // The new file has its own rate, and both the reference and ExpectStamp calculate times from
    // fps.
    fps = FpsOf(props.Get());
    ReferenceDecoder reference("media/mjpeg.avi", fps);
    ASSERT_EQ(render->Seek(4, nullptr), S_OK);  // no Close needed: the new file opens
    // size still belongs to the sound file, so the target's size is given outright and repeated
    // for the reference.
    CMoxComPtr<IMoxFrame> frame = RenderFrame(128, 96);
    ExpectStamp(frame.Get(), 4, 10000);
    EXPECT_EQ(Pixels(frame.Get()), reference.Frame(4, 128, 96));
}

// Each row: the first file, the second path; frames after the second path come from the
// second file, or are undecoded when it does not open.
TEST_F(VideoRender, ANewPathDropsTheOpenStreamAtOnce) {
    Open("media/mjpeg.avi");
    ASSERT_EQ(render->Seek(10, nullptr), S_OK);
    // Rendering once makes sure that a stream of the first file is really open when the path
    // changes.
    RenderFrame();
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/h264.mp4"))), S_OK);
    fps = FpsOf(props.Get());
    size = GetSize(props.Get(), MoxKey::Source::kSource_Size);
    ReferenceDecoder reference("media/h264.mp4", fps);
    // The position is sought again after the change, so the result does not depend on where the
    // first file stood.
    ASSERT_EQ(render->Seek(3, nullptr), S_OK);
    CMoxComPtr<IMoxFrame> frame = RenderFrame();
    EXPECT_EQ(Pixels(frame.Get()), reference.Frame(3, size.cx, size.cy));
    // A path that does not open: no picture of the old file, only stamps.
    EXPECT_NE(SetPath(timeline.Get(), Wide(Fixture("media/missing.mp4"))), S_OK);
    // The failed path changes the published properties too, so the rate is read again for the
    // stamps. size keeps the second file's value and merely shapes the target.
    fps = FpsOf(props.Get());
    ASSERT_EQ(render->Seek(2, nullptr), S_OK);
    frame = RenderFrame();
    ExpectStamp(frame.Get(), 2, 0);
    // The zero offset above shows that nothing was decoded; this shows that the old file's frame 2
    // did not reach the target by another way.
    EXPECT_NE(Pixels(frame.Get()), reference.Frame(2, size.cx, size.cy));
}

TEST_F(VideoRender, CloseThenPrepareOpensTheStreamAgain) {
    Open("media/mjpeg.avi");
    ReferenceDecoder reference("media/mjpeg.avi", fps);
    ASSERT_EQ(render->Seek(20, nullptr), S_OK);
    RenderFrame();
    ASSERT_EQ(render->Close(), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(size.cx, size.cy);
    // Prepare comes before Seek here, so it is Prepare that has to reopen the stream. The seek to
    // 30 then works on the new stream, and the frame prepared earlier receives picture 30, not 20.
    ASSERT_EQ(render->Prepare(frame.Get()), S_OK);
    ASSERT_EQ(render->Seek(30, nullptr), S_OK);
    ASSERT_EQ(render->Render(frame.Get()), S_OK);
    EXPECT_EQ(Pixels(frame.Get()), reference.Frame(30, size.cx, size.cy));
    ExpectStamp(frame.Get(), 30, 10000);
}

TEST_F(VideoRender, AnAudioStreamIndexGivesNoPicture) {
    Open("media/late.mkv");
    ASSERT_EQ(props->SetInt(SR::kSourceRender_CurrentAudioStreamIndex, 1), S_OK);
    ASSERT_EQ(props->SetInt(SR::kSourceRender_CurrentVideoStreamIndex, 1), S_OK);  // the sound track
    fps = FpsOf(props.Get());  // an audio entry carries no frame rate: 0/1 is published
    ASSERT_EQ(render->Seek(2, nullptr), S_OK);
    CMoxComPtr<IMoxFrame> frame = RenderFrame(128, 96);
    // A decoded picture would be stamped 10000 units later, so the zero offset is the proof that
    // the sound track was not used as video.
    ExpectStamp(frame.Get(), 2, 0);
}

TEST_F(VideoRender, PicturesAreScaledToTheTargetAndNullTargetsRefused) {
    Open("media/mjpeg.avi");
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    // The refused call must not use up a frame: the next Render still gives frame 0.
    EXPECT_EQ(render->Render(nullptr), E_POINTER);
    CMoxComPtr<IMoxFrame> frame = RenderFrame(64, 48);
    EXPECT_EQ(Pixels(frame.Get()).size(), 64u * 48u * 4u);
    ExpectStamp(frame.Get(), 0, 10000);
}

// A file that opens but none of whose pictures decode: every frame's Render fails with
// the stream's MOX_E_MEDIA (stamped, the target left as it was), sought or played on;
// past the last frame the render's result is that of any frame there.
TEST_F(VideoRender, FramesWithoutADecodablePictureFail) {
    Open("media/undecodable.mp4");
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    for (std::int32_t n = 0; n < 3; ++n) {
        // A new frame starts with zeroed pixels, which is what the comparison with zeros below
        // depends on. A fresh one each round keeps an earlier result from hiding a write.
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(size.cx, size.cy);
        EXPECT_EQ(render->Prepare(frame.Get()), S_OK);
        EXPECT_EQ(render->Render(frame.Get()), MOX_E_MEDIA) << "frame " << n;
        EXPECT_EQ(SourceFrameNumber(frame.Get()), n);
        const std::vector<std::uint8_t> pixels = Pixels(frame.Get());
        EXPECT_EQ(pixels, std::vector<std::uint8_t>(pixels.size(), 0)) << "frame " << n;
        // The position has to move on although Render failed, or the next round would find the old
        // frame number.
        render->Advance(1, nullptr);
    }
    ASSERT_EQ(render->Seek(40, nullptr), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(size.cx, size.cy);
    EXPECT_EQ(render->Render(frame.Get()), MOX_E_MEDIA);
}

}  // namespace
