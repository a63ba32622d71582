// Bad input to the source timeline: paths that cannot be opened fail the setting with
// a code and a logged reason, leave the reset state, and a later valid path still opens.
#include "SourceHost.h"

namespace {

using namespace sourcetest;
namespace S = MoxKey::Source;

// One bad path with a label; the label is what test output shows for the case.
struct BadPath {
    const char* what;
    std::wstring path;
};
// googletest finds this overload by argument lookup. It prints the label, so the path, which may
// not convert to text, is never written out.
void PrintTo(const BadPath& c, std::ostream* os) { *os << c.what; }

// The last path holds two surrogate code points and a value far above the Unicode limit of 10FFFF,
// so it has no valid UTF-8 form. It relies on a wchar_t of 32 bits.
std::vector<BadPath> BadPaths() {
    return {
        {"missing file", Wide(Fixture("media/no-such-file.mp4"))},
        {"folder without images", Wide(Fixture("media/empty"))},
        {"random bytes", Wide(Fixture("media/unknown.bin"))},
        {"empty file", Wide(Fixture("media/empty.mp4"))},
        {"path that is not valid text", std::wstring(L"/tmp/\xD800\xDFFF-bad") + wchar_t(0x7FFFFFFF)},
    };
}

class BadInput : public SourceTest, public ::testing::WithParamInterface<BadPath> {};

TEST_P(BadInput, FailsWithAReasonAndLeavesTheTimelineUsable) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    ASSERT_TRUE(timeline);
    CMoxComPtr<IMoxProperties> props = PropsOf(timeline.Get());
    // A good file is opened first, so that the failure has published values to clear; on a new
    // timeline the zeros below would prove nothing.
    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/mjpeg.avi"))), S_OK);
    std::string text;
    {
        // The capture deletes its log file when the block ends, so the text has to be copied out
        // before that.
        LogCapture log;
        EXPECT_LT(SetPath(timeline.Get(), GetParam().path), 0);
        text = log.Text();
    }
    EXPECT_EQ(Count(text, "can't open source[0x"), 1u) << text;
    EXPECT_EQ(Count(text, "set file name:"), 1u) << text;
    // Two lines in all come from the timeline's own source file, which rules out the same failure
    // being reported again at another level.
    EXPECT_EQ(Count(text, "  [MoxSourceTimeline.cpp, "), 2u) << text;
    EXPECT_EQ(Count(text, "Failed to notify listeners"), 1u) << text;
    EXPECT_EQ(GetInt(props.Get(), S::kSource_HasVideoStream), 0);
    EXPECT_EQ(GetInt(props.Get(), S::kSource_TotalFrameCount), 0);
    // The refused path is not stored: the property still names the file that was open before.
    EXPECT_EQ(GetString(props.Get(), MoxKey::Base::kStrFileFullPath), Wide(Fixture("media/mjpeg.avi")));
    // The timeline's own name is the new path: a stream index re-opens that one, and fails.
    EXPECT_LT(props->SetInt(MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex, 0), 0);
    // Takes the stream indexes out again, so that the next file is opened with its streams
    // searched for and not fixed to entry 0.
    props->DeleteValue(MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex);
    props->DeleteValue(MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex);

    ASSERT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/mpeg4.mkv"))), S_OK);
    EXPECT_EQ(GetInt(props.Get(), S::kSource_TotalFrameCount), 150);
    Renders renders = RendersOf(timeline.Get());
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
    // Frames count from 0, so 149 is the last of the 150. Reaching it shows that the whole file
    // can be used after the failure.
    ASSERT_EQ(renders.video->Seek(149, nullptr), S_OK);
    EXPECT_EQ(renders.video->Render(frame.Get()), S_OK);
    EXPECT_EQ(SourceFrameNumber(frame.Get()), 149);
    renders.video->Close();
}

INSTANTIATE_TEST_SUITE_P(Paths, BadInput, ::testing::ValuesIn(BadPaths()));

using DamagedFile = SourceTest;

// A damaged file may open; every frame then renders without a crash.
TEST_F(DamagedFile, RendersEveryFrameOrFailsToOpen) {
    // Refusing to open is an accepted outcome for these files, so a failed path only skips to the
    // next one.
    for (const char* file : {"media/truncated.mkv", "media/corrupt.mkv", "media/truncated.mp4"}) {
        CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
        if (FAILED(SetPath(timeline.Get(), Wide(Fixture(file))))) continue;
        CMoxComPtr<IMoxProperties> props = PropsOf(timeline.Get());
        const std::int32_t total = GetInt(props.Get(), S::kSource_TotalFrameCount);
        Renders renders = RendersOf(timeline.Get());
        ASSERT_EQ(renders.video->Seek(0, nullptr), S_OK) << file;
        for (std::int32_t n = 0; n < total; ++n) {
            // Each frame gets a new buffer, prepared before it is rendered, so no picture is
            // carried over from the frame before.
            CMoxComPtr<IMoxFrame> frame = NewVideoFrame(128, 96);
            EXPECT_EQ(renders.video->Prepare(frame.Get()), S_OK) << file;
            EXPECT_EQ(renders.video->Render(frame.Get()), S_OK) << file;
            // The result is ignored: after the last frame this steps beyond the end, where no
            // particular code is required.
            renders.video->Advance(1, nullptr);
        }
        renders.video->Close();
    }
}

TEST_F(DamagedFile, APathThatIsNoTextOpensNothing) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    CMoxComPtr<IMoxProperties> props = PropsOf(timeline.Get());
    // Not a text at all: read as the empty path.
    EXPECT_LT(props->SetInt(MoxKey::Base::kStrFileFullPath, 42), 0);
    EXPECT_EQ(GetInt(props.Get(), S::kSource_HasAudioStream), 0);
    // A null string must be refused with a failing code too; the valid path after it shows that
    // neither refusal blocks the timeline.
    EXPECT_LT(props->SetString(MoxKey::Base::kStrFileFullPath, nullptr), 0);
    EXPECT_EQ(SetPath(timeline.Get(), Wide(Fixture("media/noise.wav"))), S_OK);
}

}  // namespace
