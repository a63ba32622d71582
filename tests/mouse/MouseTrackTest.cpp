// The mouse track of a recording: the maker writes it, the reader publishes it as stream
// type 6 related to the video stream, and reading and seeking by time give the events.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "MouseTestUtil.h"
#include "media/MouseText.h"

using namespace mousetest;

namespace {

struct ReadEvent {
    std::int64_t start = 0, duration = 0;
    MoxMouseSample sample{};
};

bool Read(IMoxMediaStream* stream, ReadEvent* out) {
    CMoxComPtr<IMoxDecodedSample> sample;
    if (stream->ReadSample(sample.Out()) != S_OK || !sample) return false;
    EXPECT_EQ(sample->GetKind(), MoxStreamType::kStreamType_Mouse);
    EXPECT_EQ(sample->GetByteCount(), sizeof(MoxMouseSample));
    sample->GetTime(&out->start, &out->duration);
    std::memcpy(&out->sample, sample->GetData(), sizeof(MoxMouseSample));
    return true;
}

bool SameSample(const MoxMouseSample& a, const MoxMouseSample& b) {
    return a.x == b.x && a.y == b.y && a.state == b.state && a.cursor == b.cursor && a.buttons == b.buttons &&
           a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}

class MouseTrack : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(MouseTrack, IsStreamTypeSixRelatedToTheVideoStream) {
    auto reader = OpenReader(Recording(GetParam()));
    ASSERT_TRUE(reader);
    int mouse = FindStream(reader.Get(), MoxStreamType::kStreamType_Mouse);
    int video = FindStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_GE(mouse, 0);
    ASSERT_GE(video, 0);
    EXPECT_EQ(InfoInt(reader.Get(), mouse, MoxKey::Codec::Stream::kStream_RelatedStreamID),
              InfoInt(reader.Get(), video, MoxKey::Codec::Video::kID));
    EXPECT_EQ(InfoInt(reader.Get(), mouse, MoxKey::Codec::Video::kWidth), 640);
    EXPECT_GE(FindStream(reader.Get(), MoxStreamType::kStreamType_Audio), 0);
}

TEST_P(MouseTrack, ReadsEveryRecordedEventInOrderWithItsTime) {
    auto reader = OpenReader(Recording(GetParam()));
    ASSERT_TRUE(reader);
    auto stream = OpenMouseStream(reader.Get());
    ASSERT_TRUE(stream);
    moxrec::RecordingSpec plan = moxrec::DefaultRecording();
    ReadEvent e;
    for (const moxrec::RecordedEvent& want : plan.events) {
        ASSERT_TRUE(Read(stream.Get(), &e));
        EXPECT_EQ(e.start, want.time);
        EXPECT_TRUE(SameSample(e.sample, want.sample)) << "event at " << want.time;
    }
    EXPECT_FALSE(Read(stream.Get(), &e));
    CMoxComPtr<IMoxDecodedSample> none;
    EXPECT_EQ(stream->ReadSample(none.Out()), S_FALSE);
    EXPECT_FALSE(none);
}

TEST_P(MouseTrack, SeekGoesToTheEventInForceAtTheTime) {
    auto reader = OpenReader(Recording(GetParam()));
    ASSERT_TRUE(reader);
    auto stream = OpenMouseStream(reader.Get());
    ASSERT_TRUE(stream);
    moxrec::RecordingSpec plan = moxrec::DefaultRecording();
    const std::int64_t times[] = {-5000000, 0, 1, plan.events[40].time, plan.events[40].time - 1, 2999999, 900000000};
    for (std::int64_t t : times) {
        const moxrec::RecordedEvent* want = moxrec::EventAt(plan, t);
        if (!want) want = &plan.events.front();
        EXPECT_EQ(stream->SeekTo(t, 1), want->time) << t;
        EXPECT_EQ(stream->GetCurrentTime(), want->time) << t;
        ReadEvent e;
        ASSERT_TRUE(Read(stream.Get(), &e)) << t;
        EXPECT_TRUE(SameSample(e.sample, want->sample)) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, MouseTrack, ::testing::Values("mkv", "mp4"));

TEST(MouseRecording, RefusesImpossiblePicturesAndUnknownContainersWithoutLeavingFiles) {
    struct Case {
        const char* name;
        std::int32_t width, height, frames;
    };
    const Case cases[] = {{"odd.mkv", 641, 360, 10}, {"tiny.mkv", 8, 8, 10}, {"empty.mkv", 64, 64, 0},
                          {"unknown.nosuchformat", 64, 64, 10}};
    for (const Case& c : cases) {
        moxrec::RecordingSpec plan;
        plan.width = c.width;
        plan.height = c.height;
        plan.frames = c.frames;
        std::string path = (TempDir() / c.name).string(), error;
        EXPECT_FALSE(moxrec::MakeRecording(path, plan, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".part")) << c.name;
    }
}

TEST(MouseEventText, ParsesSevenIntegersAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"1 2 1 0 1 -40 -20", true}, {"1 2 1 0 1 -40 -20\r\n", true}, {"1 2 1 0 1 -40", false},
        {"1 2 1 0 1 -40 -20 7", false}, {"1 2 x 0 1 -40 -20", false}, {"", false},
        {"99999999999 2 1 0 1 -40 -20", false}, {"{\\an8}1 2 1 0 1 -40 -20", false},
    };
    for (const Case& c : cases) {
        MoxMouseSample s{};
        EXPECT_EQ(moxrt::media::ParseMouseEvent(c.text, std::strlen(c.text), &s), c.ok) << c.text;
    }
    MoxMouseSample s{};
    ASSERT_TRUE(moxrt::media::ParseMouseEvent("5 6 1 1 3 -7 -8", 15, &s));
    EXPECT_EQ(moxrt::media::FormatMouseEvent(s), "5 6 1 1 3 -7 -8");
}

TEST(MouseEventText, FindsTheTextInsideEachPacketKind) {
    const char* text = nullptr;
    std::size_t n = 0;
    const std::uint8_t mov[] = {0, 3, 'a', 'b', 'c', 0};
    ASSERT_TRUE(moxrt::media::MouseEventPayload(true, false, mov, sizeof mov, &text, &n));
    EXPECT_EQ(std::string(text, n), "abc");
    const std::uint8_t shortMov[] = {0, 9, 'a'};
    EXPECT_FALSE(moxrt::media::MouseEventPayload(true, false, shortMov, sizeof shortMov, &text, &n));
    const char ass[] = "0,0,Default,,0,0,0,,1 2 3";
    ASSERT_TRUE(moxrt::media::MouseEventPayload(false, true, reinterpret_cast<const std::uint8_t*>(ass), sizeof ass - 1, &text, &n));
    EXPECT_EQ(std::string(text, n), "1 2 3");
    EXPECT_FALSE(moxrt::media::MouseEventPayload(false, true, reinterpret_cast<const std::uint8_t*>("a,b"), 3, &text, &n));
}

// A hand-made track with sound but no video: a malformed event and one whose time does not fit in
// 100 ns units are dropped, the rest are read in time order with sane durations.
TEST(MouseTrackFromText, DropsMalformedAndUnrepresentableEventsAndKeepsTheRest) {
    // The track (hostile.srt beside it): event 2 is malformed, event 4 starts past 100 ns units.
    const std::string mkv = Fixture("hostile.mkv");
    auto reader = OpenReader(mkv);
    ASSERT_TRUE(reader);
    int index = FindStream(reader.Get(), MoxStreamType::kStreamType_Mouse);
    ASSERT_GE(index, 0);
    EXPECT_EQ(InfoInt(reader.Get(), index, MoxKey::Codec::Stream::kStream_RelatedStreamID), -1);
    auto stream = OpenMouseStream(reader.Get());
    ASSERT_TRUE(stream);
    ReadEvent e;
    ASSERT_TRUE(Read(stream.Get(), &e));
    EXPECT_EQ(e.start, 10000000);
    EXPECT_EQ(e.duration, 10000000);
    EXPECT_EQ(e.sample.x, 10);
    ASSERT_TRUE(Read(stream.Get(), &e));
    EXPECT_EQ(e.start, 20000000);
    EXPECT_GE(e.duration, 0);
    EXPECT_EQ(e.sample.offsetY, -6);
    EXPECT_FALSE(Read(stream.Get(), &e));
    EXPECT_EQ(stream->SeekTo(INT64_MAX, 1), 20000000);
}

// A recording cut off while it was written (the recorder crashed, the disk filled up)
// still gives the events before the cut.
TEST(MouseTrackFromText, ACutOffRecordingGivesTheEventsBeforeTheCut) {
    std::string whole = Recording("mkv"), cut = (TempDir() / "cut.mkv").string();
    std::uintmax_t size = std::filesystem::file_size(whole);
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, size * 6 / 10);
    auto reader = OpenReader(cut);
    ASSERT_TRUE(reader);
    auto stream = OpenMouseStream(reader.Get());
    ASSERT_TRUE(stream);
    moxrec::RecordingSpec plan = moxrec::DefaultRecording();
    ReadEvent e;
    std::size_t count = 0;
    for (; Read(stream.Get(), &e); ++count) EXPECT_EQ(e.start, plan.events[count].time);
    EXPECT_GT(count, 10u);
    EXPECT_LT(count, plan.events.size());
}
