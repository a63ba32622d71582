// The mouse track of a recording: the maker writes it, the reader publishes it as stream
// type 6 related to the video stream, and reading and seeking by time give the events.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include "MouseTestUtil.h"
#include "mox/MoxLogger.h"
#include "mox/MoxMouseText.h"

using namespace mousetest;

namespace {

// The tests parameterised by container read the mouse stream of a recording and compare it with
// moxrec::DefaultRecording, whose planned events are the expected values. The text tests need no
// reader: they call the MoxMouseText functions on literal packets. The last tests damage a
// recording first, one by shortening an mkv and one by rewriting MP4 boxes in memory with
// Children, Child, Be32 and PutBe32, then count the events that survive. Read is the step they
// share: a successful call takes one sample and moves the stream on, so the order of calls decides
// which event comes back.
struct ReadEvent {
    std::int64_t start = 0, duration = 0;
    MoxMouseSample sample{};
};

// False stands for the end, an error or an empty sample alike, and leaves out as it was. A test
// that must tell the end from an error calls ReadSample itself.
bool Read(IMoxMediaStream* stream, ReadEvent* out) {
    CMoxComPtr<IMoxDecodedSample> sample;
    if (stream->ReadSample(sample.Out()) != S_OK || !sample) return false;
    EXPECT_EQ(sample->GetKind(), MoxStreamType::kStreamType_Mouse);
    EXPECT_EQ(sample->GetByteCount(), sizeof(MoxMouseSample));
    sample->GetTime(&out->start, &out->duration);
    // The event is copied out because the sample is released when this function returns.
    std::memcpy(&out->sample, sample->GetData(), sizeof(MoxMouseSample));
    return true;
}

// Compares the seven values that an event's text carries, field by field.
bool SameSample(const MoxMouseSample& a, const MoxMouseSample& b) {
    return a.x == b.x && a.y == b.y && a.state == b.state && a.cursor == b.cursor && a.buttons == b.buttons &&
           a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}

// The parameter is the container name handed to Recording.
class MouseTrack : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(MouseTrack, IsStreamTypeSixRelatedToTheVideoStream) {
    auto reader = OpenReader(Recording(GetParam()));
    ASSERT_TRUE(reader);
    int mouse = FindStream(reader.Get(), MoxStreamType::kStreamType_Mouse);
    int video = FindStream(reader.Get(), MoxStreamType::kStreamType_Video);
    ASSERT_GE(mouse, 0);
    ASSERT_GE(video, 0);
    // The link is by the ID the video stream publishes, not by its index in the reader.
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
    // No seek happens between reads, so a lost, doubled or reordered event shows up as a wrong
    // time at its place in the plan.
    for (const moxrec::RecordedEvent& want : plan.events) {
        ASSERT_TRUE(Read(stream.Get(), &e));
        EXPECT_EQ(e.start, want.time);
        EXPECT_TRUE(SameSample(e.sample, want.sample)) << "event at " << want.time;
    }
    EXPECT_FALSE(Read(stream.Get(), &e));
    CMoxComPtr<IMoxDecodedSample> none;
    // The Read above has already met the end, so this asks once more past it. It must still report
    // S_FALSE, the plain end, and not a failure.
    EXPECT_EQ(stream->ReadSample(none.Out()), S_FALSE);
    EXPECT_FALSE(none);
}

TEST_P(MouseTrack, SeekGoesToTheEventInForceAtTheTime) {
    auto reader = OpenReader(Recording(GetParam()));
    ASSERT_TRUE(reader);
    auto stream = OpenMouseStream(reader.Get());
    ASSERT_TRUE(stream);
    moxrec::RecordingSpec plan = moxrec::DefaultRecording();
    // In 100 ns units: half a second before zero, zero and one unit after it, exactly on event 40
    // and one unit before it, one unit short of 0.3 s, and 90 s.
    const std::int64_t times[] = {-5000000, 0, 1, plan.events[40].time, plan.events[40].time - 1, 2999999, 900000000};
    for (std::int64_t t : times) {
        const moxrec::RecordedEvent* want = moxrec::EventAt(plan, t);
        // No event is in force before the first one, so a time such as -5000000 is expected to
        // land on the first event.
        if (!want) want = &plan.events.front();
        // The seek returns the time of the event it landed on, not the time asked for.
        // GetCurrentTime must agree before anything is read, and the next read must give that same
        // event, so seeking does not consume it.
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
    // The first three cases have a known container and fail on the picture: an odd width, a tiny
    // size, no frames. The last has a good picture, so only its extension can be the reason.
    const Case cases[] = {{"odd.mkv", 641, 360, 10},
                          {"tiny.mkv", 8, 8, 10},
                          {"empty.mkv", 64, 64, 0},
                          {"unknown.nosuchformat", 64, 64, 10}};
    for (const Case& c : cases) {
        moxrec::RecordingSpec plan;
        plan.width = c.width;
        plan.height = c.height;
        plan.frames = c.frames;
        std::string path = (TempDir() / c.name).string(), error;
        EXPECT_FALSE(moxrec::MakeRecording(path, plan, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // Both the final name and the ".part" name beside it must be absent after a refusal.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".part")) << c.name;
    }
}

TEST(MouseEventText, ParsesSevenIntegersAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
    };
    // A line ending after the seventh number is accepted. Six or eight numbers, a letter, empty
    // text, a number beyond 32 bits (99999999999 is above 2147483647) and a leading ASS override
    // tag are refused.
    const Case cases[] = {
        {"1 2 1 0 1 -40 -20", true},
        {"1 2 1 0 1 -40 -20\r\n", true},
        {"1 2 1 0 1 -40", false},
        {"1 2 1 0 1 -40 -20 7", false},
        {"1 2 x 0 1 -40 -20", false},
        {"", false},
        {"99999999999 2 1 0 1 -40 -20", false},
        {"{\\an8}1 2 1 0 1 -40 -20", false},
    };
    for (const Case& c : cases) {
        MoxMouseSample s{};
        EXPECT_EQ(MoxMouseText::ParseEvent(c.text, std::strlen(c.text), &s), c.ok) << c.text;
    }
    MoxMouseSample s{};
    // The length is passed separately: these seven numbers and their spaces take 15 characters.
    ASSERT_TRUE(MoxMouseText::ParseEvent("5 6 1 1 3 -7 -8", 15, &s));
    EXPECT_EQ(MoxMouseText::FormatEvent(s), "5 6 1 1 3 -7 -8");
}

TEST(MouseEventText, FindsTheTextInsideEachPacketKind) {
    const char* text = nullptr;
    std::size_t n = 0;
    // A mov_text packet starts with a two-byte big-endian length, here 3. The zero after "abc"
    // lies beyond that length and must stay out of the text.
    const std::uint8_t mov[] = {0, 3, 'a', 'b', 'c', 0};
    ASSERT_TRUE(MoxMouseText::EventPayload(true, false, mov, sizeof mov, &text, &n));
    EXPECT_EQ(std::string(text, n), "abc");
    // The length says 9 but one byte follows, so the packet is refused rather than read past its
    // end.
    const std::uint8_t shortMov[] = {0, 9, 'a'};
    EXPECT_FALSE(MoxMouseText::EventPayload(true, false, shortMov, sizeof shortMov, &text, &n));
    // An ASS packet has eight fields before its text, so the text starts after the eighth comma.
    // The size leaves out the literal's closing zero, and "a,b" below has too few commas to hold
    // any text.
    const char ass[] = "0,0,Default,,0,0,0,,1 2 3";
    ASSERT_TRUE(
        MoxMouseText::EventPayload(false, true, reinterpret_cast<const std::uint8_t*>(ass), sizeof ass - 1, &text, &n));
    EXPECT_EQ(std::string(text, n), "1 2 3");
    EXPECT_FALSE(MoxMouseText::EventPayload(false, true, reinterpret_cast<const std::uint8_t*>("a,b"), 3, &text, &n));
}

TEST(MouseEventText, APacketAsWrittenReadsBackAsTheSameEvent) {
    // There are eight values here but seven numbers in the text: the sixth, 0, is not written. The
    // offsets are the 32-bit extremes, and the lowest is built by subtraction because 2147483648
    // does not fit in a 32-bit int.
    const MoxMouseSample event{-3, 70000, 1, 1, 3, 0, -2147483647 - 1, 2147483647};
    for (bool movText : {false, true}) {
        SCOPED_TRACE(movText ? "mov_text" : "SRT");
        const std::string packet = MoxMouseText::EventPacket(movText, event);
        const char* text = nullptr;
        std::size_t n = 0;
        ASSERT_TRUE(MoxMouseText::EventPayload(movText, false, reinterpret_cast<const std::uint8_t*>(packet.data()),
                                               packet.size(), &text, &n));
        EXPECT_EQ(std::string(text, n), "-3 70000 1 1 3 -2147483648 2147483647");
        MoxMouseSample back{};
        ASSERT_TRUE(MoxMouseText::ParseEvent(text, n, &back));
        // Comparing whole structs also covers the value the text leaves out, which must come back
        // as 0.
        EXPECT_EQ(std::memcmp(&back, &event, sizeof event), 0);
    }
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
    // With no video stream to relate to, the published ID is -1.
    EXPECT_EQ(InfoInt(reader.Get(), index, MoxKey::Codec::Stream::kStream_RelatedStreamID), -1);
    auto stream = OpenMouseStream(reader.Get());
    ASSERT_TRUE(stream);
    ReadEvent e;
    ASSERT_TRUE(Read(stream.Get(), &e));
    EXPECT_EQ(e.start, 10000000);
    // One second, which ends exactly where the next kept event starts, at 20000000.
    EXPECT_EQ(e.duration, 10000000);
    EXPECT_EQ(e.sample.x, 10);
    ASSERT_TRUE(Read(stream.Get(), &e));
    EXPECT_EQ(e.start, 20000000);
    EXPECT_GE(e.duration, 0);
    EXPECT_EQ(e.sample.offsetY, -6);
    EXPECT_FALSE(Read(stream.Get(), &e));
    // The largest possible time must land on the last kept event, even after the stream has been
    // read to its end.
    EXPECT_EQ(stream->SeekTo(INT64_MAX, 1), 20000000);
}

// A recording cut off while it was written (the recorder crashed, the disk filled up)
// still gives the events before the cut.
TEST(MouseTrackFromText, ACutOffRecordingGivesTheEventsBeforeTheCut) {
    std::string whole = Recording("mkv"), cut = (TempDir() / "cut.mkv").string();
    std::uintmax_t size = std::filesystem::file_size(whole);
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    // Multiplying comes first because 6 / 10 is 0 in integers: 1000 bytes become 600. The cut is
    // made in a copy, so the recording itself stays whole.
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
    // Fewer events than planned proves that the cut really removed some; without this the test
    // could pass on an intact track.
    EXPECT_LT(count, plan.events.size());
}

// MP4 boxes of a recording, to damage its mouse track's chunk offsets in place.
struct Box {
    // The offset is that of the box's 8-byte header, and the size includes the header, so the
    // contents start at offset + 8.
    std::size_t at, size;
    std::string type;
};

std::uint32_t Be32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at] << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]);
}
// Overwrites four bytes that must already exist, highest byte first; the vector does not grow.
void PutBe32(std::vector<std::uint8_t>* d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*d)[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Lists the boxes side by side in [from, to) without going into them: a box of 24 bytes at 0 puts
// the next at 24.
std::vector<Box> Children(const std::vector<std::uint8_t>& d, std::size_t from, std::size_t to) {
    std::vector<Box> out;
    for (std::size_t at = from; at + 8 <= to;) {
        const std::size_t size = Be32(d, at);
        // A size below 8 cannot cover the header, and 0 would keep the loop in place for ever. The
        // walk stops there or at a box that overruns its parent, keeping those already found.
        if (size < 8 || at + size > to) break;
        out.push_back({at, size, std::string(reinterpret_cast<const char*>(&d[at + 4]), 4)});
        at += size;
    }
    return out;
}
// The first child of a type, or a box of size 0.
Box Child(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (b.type == type) return b;
    // Children accepts no size below 8, so 0 cannot be mistaken for a real box.
    return Box{0, 0, ""};
}

// Rewrites the subtitle track's 32-bit chunk offsets (stco) as 64-bit ones (co64) whose
// second half points far past any file system's largest file: the demuxer cannot go there and
// reports an error for those packets. The index is the file's last box (as the recorder
// writes it), so growing it moves no data.
bool DamageSecondHalfOfTheMouseTrack(std::vector<std::uint8_t>* d) {
    const Box moov = Child(Children(*d, 0, d->size()), "moov");
    // Media data behind moov would be shifted by the insertion below, and the offsets kept for the
    // first half would then be wrong.
    if (!moov.size || moov.at + moov.size != d->size()) return false;
    for (const Box& trak : Children(*d, moov.at + 8, moov.at + moov.size)) {
        if (trak.type != "trak") continue;
        const Box mdia = Child(Children(*d, trak.at + 8, trak.at + trak.size), "mdia");
        if (!mdia.size) continue;
        const std::vector<Box> inMdia = Children(*d, mdia.at + 8, mdia.at + mdia.size);
        const Box hdlr = Child(inMdia, "hdlr"), minf = Child(inMdia, "minf");
        // The handler type sits 16 bytes into hdlr, after the header, the version and flags, and
        // one 4-byte field. Tracks of other types are passed over.
        if (!hdlr.size || !minf.size || std::memcmp(&(*d)[hdlr.at + 16], "sbtl", 4) != 0) continue;
        const Box stbl = Child(Children(*d, minf.at + 8, minf.at + minf.size), "stbl");
        const Box stco = stbl.size ? Child(Children(*d, stbl.at + 8, stbl.at + stbl.size), "stco") : Box{0, 0, ""};
        if (!stco.size) return false;
        // In stco the count is at byte 12 and the 4-byte offsets start at 16.
        const std::uint32_t count = Be32(*d, stco.at + 12);
        // The layout is the same but with 8-byte offsets: 10 entries take 96 bytes instead of 56.
        // The zero fill supplies the version and flags.
        std::vector<std::uint8_t> co64(16 + 8 * static_cast<std::size_t>(count));
        PutBe32(&co64, 0, static_cast<std::uint32_t>(co64.size()));
        std::memcpy(&co64[4], "co64", 4);
        PutBe32(&co64, 12, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // With 5 entries, 0 and 1 keep their offsets and 2 to 4 are damaged. The bad value is
            // still positive as a signed 64-bit number.
            const std::uint64_t offset = i < count / 2 ? Be32(*d, stco.at + 16 + 4 * i) : 0x7FFFFFFFFFFF0000ull;
            PutBe32(&co64, 16 + 8 * i, static_cast<std::uint32_t>(offset >> 32));
            PutBe32(&co64, 20 + 8 * i, static_cast<std::uint32_t>(offset));
        }
        const std::size_t grow = co64.size() - stco.size;
        // Each box around the table must grow by the same amount, or its stated size would end
        // before its contents do. Their headers lie before the table, so replacing it does not
        // move them.
        for (const Box& b : {moov, trak, mdia, minf, stbl}) PutBe32(d, b.at, static_cast<std::uint32_t>(b.size + grow));
        d->erase(d->begin() + static_cast<std::ptrdiff_t>(stco.at),
                 d->begin() + static_cast<std::ptrdiff_t>(stco.at + stco.size));
        d->insert(d->begin() + static_cast<std::ptrdiff_t>(stco.at), co64.begin(), co64.end());
        return true;
    }
    return false;
}

// A recording whose mouse track the demuxer cannot read past its middle (an error, not
// the end of the file): the events before it are kept, and the error is logged once.
TEST(MouseTrackFromText, ADemuxErrorKeepsTheEventsReadBeforeIt) {
    std::string damaged = (TempDir() / "damaged.mp4").string();
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(Recording("mp4"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_TRUE(DamageSecondHalfOfTheMouseTrack(&bytes));
    {
        // The inner scope closes the file, so all bytes are written before the reader opens it.
        std::ofstream out(damaged, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::wstring> lines;
    // The lambda captures nothing; it reaches the vector through the pointer registered with it,
    // and stores a copy of the text.
    MoxSetLogSink([](void* to, std::int32_t, const wchar_t* text, const wchar_t*,
                     std::int32_t) { static_cast<std::vector<std::wstring>*>(to)->push_back(text); },
                  &lines);
    auto reader = OpenReader(damaged);
    CMoxComPtr<IMoxMediaStream> stream;
    if (reader) stream = OpenMouseStream(reader.Get());
    // The sink goes before the assertions, since a failed ASSERT leaves the test and destroys the
    // vector it points to. Only lines logged while opening are therefore counted.
    MoxSetLogSink(nullptr, nullptr);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(stream);
    moxrec::RecordingSpec plan = moxrec::DefaultRecording();
    ReadEvent e;
    std::size_t count = 0;
    // The bound on count keeps the index into the plan valid should the stream give too many
    // events.
    for (; Read(stream.Get(), &e) && count < plan.events.size(); ++count) {
        EXPECT_EQ(e.start, plan.events[count].time);
        EXPECT_TRUE(SameSample(e.sample, plan.events[count].sample)) << "event " << count;
    }
    EXPECT_GT(count, 10u);
    EXPECT_LT(count, plan.events.size());
    std::size_t logged = 0;
    for (const std::wstring& line : lines) logged += line.find(L"mouse track: demux error after") != std::wstring::npos;
    EXPECT_EQ(logged, 1u);
}
