// A recording made by the maker, opened through the built component as a host does: the
// recorded cursor in the pictures, the mouse filters driven by the source video render,
// click sounds in the audio render's output, and the filters saved, loaded and cloned.
#include <cmath>
#include <cstring>
#include "MouseTestUtil.h"
#include "SourceHost.h"
#include "mox/IMoxTimeline.h"
#include "values/MoxValue.h"

namespace {

using namespace sourcetest;
namespace M = MoxKey::Mouse;
namespace P = MoxKey::Filter::Property;
namespace R = MoxKey::Render;

// The recording holds 90 frames at 30 a second, so 3 s. Open() checks the frame count against the
// file, and the pixel helpers take their row length from kWidth.
constexpr int kWidth = 640, kHeight = 360, kFrames = 90;
constexpr double kFps = 30.0;

// Rows are packed with 4 bytes a pixel, so (10, 2) is read at byte (2 * 640 + 10) * 4 = 5160.
// Nothing checks the range: x must stay in 0..639 and y in 0..359, and the picture must be kWidth
// wide.
std::uint32_t PixelAt(const std::vector<std::uint8_t>& pixels, int x, int y) {
    std::uint32_t px = 0;
    std::memcpy(&px, pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4, 4);
    return px;
}

/// A mouse filter covering the whole recording: position 0, the source's frames.
CMoxComPtr<IMoxTimelineBase> NewMouseFilter(REFCLSID clsid) {
    CMoxComPtr<IMoxTimelineBase> filter;
    MoxCommon::GetInterface(clsid, nullptr, 0, IID_IMoxTimelineBase, filter.OutVoid());
    if (!filter) return filter;
    CMoxComPtr<IMoxProperties> props = PropsOf(filter.Get());
    props->SetInt(R::kRender_Position, 0);
    // Both ends of the range count: 0..89 is all 90 frames.
    props->SetRange(R::kRender_RangFrameNumber, MoxRange{0, kFrames - 1});
    props->SetInt(R::kRender_NoCover, 1);  // an overlay: the picture below stays visible
    return filter;
}

// Gives the first parameter whose friendly name equals `name`, or an empty pointer when the
// timeline is no filter or has no such parameter. The tests that set "Duration" use the result
// directly, so that name has to exist on the ring filter.
CMoxComPtr<IMoxProperties> FilterParam(IMoxTimelineBase* timeline, const wchar_t* name) {
    CMoxComPtr<IMoxFilter> filter;
    timeline->QueryInterface(IID_IMoxFilter, filter.OutVoid());
    // A failed QueryInterface leaves `filter` empty, and the loop condition then skips the search.
    for (std::int32_t i = 0; filter && i < filter->GetParamCount(); ++i) {
        CMoxComPtr<IMoxProperties> param;
        if (filter->GetParam(i, param.Out()) == S_OK && GetString(param.Get(), P::kFriendName) == name) return param;
    }
    return {};
}

// A missing parameter reads as -1, a value the tests here never expect.
double ParamDouble(IMoxTimelineBase* filter, const wchar_t* name) {
    double v = -1;
    if (auto param = FilterParam(filter, name)) param->GetDouble(P::kValue_Current, &v);
    return v;
}

/// A parameter's value as its text (the property store keeps values as texts).
std::wstring ParamText(IMoxTimelineBase* filter, const wchar_t* name) {
    CMoxValue value;
    if (auto param = FilterParam(filter, name)) param->GetValue(P::kValue_Current, &value);
    return value.Text();
}

// Expected numbers pass through the same conversion as the stored ones, so the texts can be
// compared exactly, without a tolerance.
std::wstring Text(double v) { return CMoxValue(v).Text(); }

// Far wider than the clips used here, which cover frames 0..89, so a query with it returns them
// all.
constexpr MoxRange kEverything{-1000000, 1000000};

// The CLSIDs of the clips in the order GetClipIds gives them. A clip that cannot be fetched still
// adds an all-zero GUID, so entries keep their index and a failed lookup shows as a wrong class,
// not as a shorter list.
std::vector<GUID> ClipClasses(IMoxTimelineBase* timeline) {
    std::vector<GUID> classes;
    std::int32_t count = 0;
    timeline->GetClipCount(&count);
    std::vector<GUID> ids;
    timeline->GetClipIds(&kEverything, &ids);
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        GUID clsid{};
        if (timeline->GetClipById(&id, clip.Out()) == S_OK) PropsOf(clip.Get())->GetGuid(MoxKey::Base::kCLSID, &clsid);
        classes.push_back(clsid);
    }
    // Checks that the separate count query agrees with the list of ids.
    EXPECT_EQ(static_cast<std::size_t>(count), classes.size());
    return classes;
}

// Holds one source timeline with its properties and its two renders. SetUp makes the timeline
// without a file; Open() then loads the standard recording. A test that needs another file skips
// Open() and sets the path and the renders itself.
class Recording : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        Module::Get();
        timeline = NewSource();
        ASSERT_TRUE(timeline);
        props = PropsOf(timeline.Get());
    }
    void Open() {
        // The path is set before the renders are fetched, as the test with its own recording does
        // too.
        ASSERT_EQ(SetPath(timeline.Get(), Wide(mousetest::Recording("mkv"))), S_OK);
        renders = RendersOf(timeline.Get());
        ASSERT_TRUE(renders.video && renders.audio);
        // The end is inclusive, so 90 frames end at 89. A recording of another length fails here
        // and not later in an index.
        ASSERT_EQ(GetRange(props.Get(), MoxKey::Source::kSource_RangeFrameNumber).end, kFrames - 1);
    }
    void TearDown() override {
        // Renders are null when a test never got as far as fetching them, hence the check. They
        // are closed while the timeline still exists.
        for (IMoxRender* render : {renders.video.Get(), renders.audio.Get()})
            if (render) render->Close();
        // References go in reverse order of how they were obtained: renders, properties, timeline,
        // and then the base fixture's own cleanup.
        renders = Renders{};
        props.Reset();
        timeline.Reset();
        SourceTest::TearDown();
    }

    /// Frame f's picture as the video render gives it after a seek there.
    std::vector<std::uint8_t> Picture(std::int32_t f) {
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(kWidth, kHeight);
        // A seek to the current position does not update the mouse state, so a second picture of
        // the same frame would keep the old filter values. Frame 0 is reached by way of frame 1,
        // the others by way of frame 0.
        renders.video->Seek(f == 0 ? 1 : 0, nullptr);  // away first, so the mouse is updated
        EXPECT_EQ(renders.video->Seek(f, nullptr), S_OK);
        EXPECT_EQ(renders.video->Prepare(frame.Get()), S_OK);
        EXPECT_EQ(renders.video->Render(frame.Get()), S_OK);
        return Pixels(frame.Get());
    }

    /// The 16-bit samples of every audio frame from 0 to the end, one vector per frame.
    std::vector<std::vector<std::int16_t>> Sound(std::int32_t count = kFrames) {
        std::vector<std::vector<std::int16_t>> frames;
        // Starting from 0 on each call lets a test change a property and listen to the whole
        // recording again.
        EXPECT_EQ(renders.audio->Seek(0, nullptr), S_OK);
        for (std::int32_t f = 0; f < count; ++f) {
            std::uint32_t bytes = 0;
            // The size is asked for each frame, so frames may differ in length, as they can when
            // the sample rate does not divide evenly by the frame rate.
            renders.audio->Control(MoxControl::kControl_FrameBytes, f, &bytes);
            CMoxComPtr<IMoxFrame> frame = NewAudioFrame(bytes);
            EXPECT_EQ(renders.audio->Prepare(frame.Get()), S_OK);
            EXPECT_EQ(renders.audio->Render(frame.Get()), S_OK);
            std::vector<std::uint8_t> raw = Bytes(frame.Get());
            std::vector<std::int16_t> samples(raw.size() / 2);
            std::memcpy(samples.data(), raw.data(), samples.size() * 2);
            frames.push_back(std::move(samples));
            // No step follows the last frame, so the render is not moved past the end of the
            // range.
            if (f + 1 < count) renders.audio->Advance(1, nullptr);
        }
        return frames;
    }

    // The expected cursor positions and press times come from this plan, not from the file. The
    // standard recording therefore has to be made from the same plan.
    moxrec::RecordingSpec plan = moxrec::DefaultRecording();
    CMoxComPtr<IMoxTimelineBase> timeline;
    CMoxComPtr<IMoxProperties> props;
    Renders renders;
};

// The sum of squares is exactly 0.0 when each sample is zero, which is why silence can be tested
// for equality. As a measure for the 1e9 limit: 1000 samples of amplitude 1000 give 1e9.
double Energy(const std::vector<std::int16_t>& s) {
    double e = 0;
    for (std::int16_t v : s) e += static_cast<double>(v) * v;
    return e;
}

// Widening to int before abs matters for -32768, whose magnitude 32768 does not fit in 16 bits.
int Peak(const std::vector<std::int16_t>& s) {
    int peak = 0;
    for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

/// The frame whose span holds a time.
std::int32_t FrameOf(std::int64_t time) { return PTSToFrameNumber(time, kFps); }

/// The frame whose mouse sample is the n-th press (the default recording has one event
/// per frame, just before the frame's start).
std::int32_t PressFrame(const moxrec::RecordingSpec& plan, int n) {
    // n counts down on events with state 1 alone, because && skips the decrement for the others.
    // With n = 0 the first such event matches, index 20 in the default plan. The index serves as
    // the frame number, which holds while there is one event per frame. Too few presses give -1.
    for (std::size_t i = 0; i < plan.events.size(); ++i)
        if (plan.events[i].sample.state == 1 && n-- == 0) return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace

TEST_F(Recording, DrawsTheRecordedCursorAtThePositionPlusTheOffset) {
    Open();
    for (std::int32_t f : {5, 33, 70}) {
        // The event in force at the frame's start time, found by time and not by index.
        const moxrec::RecordedEvent* e = moxrec::EventAt(plan, FrameNumberToPTS(f, kFps));
        ASSERT_TRUE(e);
        int x = e->sample.x + e->sample.offsetX, y = e->sample.y + e->sample.offsetY;
        std::vector<std::uint8_t> pixels = Picture(f);
        // Two pixels identify the cursor image: opaque black at the hot point and opaque white one
        // right and two down. Both colours read the same whichever way red and blue are ordered.
        EXPECT_EQ(PixelAt(pixels, x, y), 0xFF000000u) << "frame " << f;
        EXPECT_EQ(PixelAt(pixels, x + 1, y + 2), 0xFFFFFFFFu) << "frame " << f;
    }
}

TEST_F(Recording, TheHighlightFollowsTheCursor) {
    Open();
    const std::int32_t frames[] = {5, 33, 70};
    std::vector<std::vector<std::uint8_t>> before;
    // The reference pictures must be taken before the filter is appended; afterwards the same
    // timeline would draw the highlight into them.
    for (std::int32_t f : frames) before.push_back(Picture(f));
    ASSERT_EQ(timeline->AppendClip(NewMouseFilter(CLSID_MoxCursorHighlight).Get()), S_OK);
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        const moxrec::RecordedEvent* e = moxrec::EventAt(plan, FrameNumberToPTS(frames[i], kFps));
        int x = e->sample.x + e->sample.offsetX, y = e->sample.y + e->sample.offsetY;
        std::vector<std::uint8_t> after = Picture(frames[i]);
        EXPECT_NE(PixelAt(after, x - 12, y), PixelAt(before[i], x - 12, y)) << frames[i];  // lit beside the cursor
        // Half a frame away on both axes, wrapped to stay inside the picture: x = 400 gives 720 %
        // 640 = 80, still 320 columns from the cursor.
        int fx = (x + 320) % kWidth, fy = (y + 180) % kHeight;
        EXPECT_EQ(PixelAt(after, fx, fy), PixelAt(before[i], fx, fy)) << frames[i];  // far away: untouched
    }
}

TEST_F(Recording, TheHighlightFollowsTheCursorInAFrameOfAnotherSize) {
    Open();
    const std::int32_t f = 33;
    // Does what Picture() does, including the seek away first, but into a frame whose size the
    // caller picks.
    auto render = [&](CMoxComPtr<IMoxFrame> frame) {
        renders.video->Seek(0, nullptr);
        EXPECT_EQ(renders.video->Seek(f, nullptr), S_OK);
        EXPECT_EQ(renders.video->Prepare(frame.Get()), S_OK);
        EXPECT_EQ(renders.video->Render(frame.Get()), S_OK);
        return Pixels(frame.Get());
    };
    std::vector<std::uint8_t> before = render(NewVideoFrame(kWidth / 2, kHeight / 2));
    ASSERT_EQ(timeline->AppendClip(NewMouseFilter(CLSID_MoxCursorHighlight).Get()), S_OK);
    std::vector<std::uint8_t> after = render(NewVideoFrame(kWidth / 2, kHeight / 2));
    const moxrec::RecordedEvent* e = moxrec::EventAt(plan, FrameNumberToPTS(f, kFps));
    // Recorded positions are in full-size pixels, so they are halved for the 320 x 180 frame.
    int x = (e->sample.x + e->sample.offsetX) / 2, y = (e->sample.y + e->sample.offsetY) / 2;
    // PixelAt assumes rows of 640 pixels; here a row has 320.
    auto at = [](const std::vector<std::uint8_t>& p, int px, int py) {
        std::uint32_t v = 0;
        std::memcpy(&v, p.data() + (static_cast<std::size_t>(py) * (kWidth / 2) + px) * 4, 4);
        return v;
    };
    // 6 pixels here match the 12 used at full size, so the highlight has to scale with the frame.
    EXPECT_NE(at(after, x - 6, y), at(before, x - 6, y));             // lit beside the half-size cursor
    int fx = (x + 60) % (kWidth / 2), fy = (y + 40) % (kHeight / 2);  // beyond the half-size radius
    EXPECT_EQ(at(after, fx, fy), at(before, fx, fy));
}

TEST_F(Recording, TheClickRingGrowsOverItsDuration) {
    Open();
    CMoxComPtr<IMoxTimelineBase> ring = NewMouseFilter(CLSID_MoxClickAnimation);
    ASSERT_EQ(timeline->AppendClip(ring.Get()), S_OK);
    CMoxComPtr<IMoxTimelineBase> plain = NewPlainTimeline();  // no IID_IMoxFilter: left alone
    ASSERT_TRUE(plain);
    PropsOf(plain.Get())->SetRange(R::kRender_RangFrameNumber, MoxRange{0, kFrames - 1});
    ASSERT_EQ(timeline->AppendClip(plain.Get()), S_OK);
    const std::int32_t press = PressFrame(plan, 0);
    // The checks below treat progress[i] as the value at frame 20 + i, and the still-position test
    // seeks to 20 by number. A change to the default plan should show up here first.
    ASSERT_EQ(press, 20);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(kWidth, kHeight);
    // One frame before the press, so that the first Advance in the loop lands on it.
    ASSERT_EQ(renders.video->Seek(press - 1, nullptr), S_OK);
    std::vector<std::wstring> progress;
    std::vector<double> values;
    // 17 frames, 20 to 36: fifteen steps up to 1, one past it, and one more to show that the value
    // then rests.
    for (std::int32_t f = press; f <= press + 16; ++f) {
        ASSERT_EQ(renders.video->Advance(1, nullptr), S_OK);
        ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
        // Read after Prepare and before Render: the parameters already have to be up to date for
        // the frame about to be drawn.
        progress.push_back(ParamText(ring.Get(), L"process"));
        values.push_back(ParamDouble(ring.Get(), L"process"));
        ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
    }
    EXPECT_EQ(ParamDouble(ring.Get(), L"clicked"), 1.0);
    // 0.5 s at 30 frames a second: steps of 1/15 summed in double precision, the
    // fifteenth still below 1, the sixteenth past it, then nothing written.
    double sum = 0;
    // Repeated addition is used because its rounding decides the outcome: fifteen additions give
    // 0.9999999999999999 and not 1, so a sixteenth step is still taken. Computing 16.0 / 15.0
    // would hide that.
    for (int i = 0; i < 16; ++i) sum += 1.0 / 15.0;
    EXPECT_EQ(sum, 1.0666666666666667);
    EXPECT_EQ(progress[0], Text(1.0 / 15.0));
    EXPECT_EQ(progress[14], Text(0.9999999999999999));
    EXPECT_EQ(progress[15], Text(1.0666666666666667));
    // Frame 36 keeps the value of frame 35, since progress had already passed 1.
    EXPECT_EQ(progress[16], progress[15]);
    for (std::size_t i = 1; i < 15; ++i) EXPECT_GT(values[i], values[i - 1]);
}

TEST_F(Recording, TheClickRingIsDrawnAroundThePressPosition) {
    Open();
    // Seven frames after the press the ring has had eight steps, counting the press itself, so
    // "process" is about 8/15 = 0.533.
    const std::int32_t press = PressFrame(plan, 0), shown = press + 7;
    std::vector<std::uint8_t> without = Picture(shown);
    CMoxComPtr<IMoxTimelineBase> ring = NewMouseFilter(CLSID_MoxClickAnimation);
    ASSERT_EQ(timeline->AppendClip(ring.Get()), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(kWidth, kHeight);
    ASSERT_EQ(renders.video->Seek(press, nullptr), S_OK);
    // Progress gains one step per frame, so the frames are walked one at a time; a direct seek to
    // the shown frame would not build it up. The loop ends positioned on `shown`, which is
    // rendered below.
    for (std::int32_t f = press; f < shown; ++f) {
        ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
        ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
        ASSERT_EQ(renders.video->Advance(1, nullptr), S_OK);
    }
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    ASSERT_EQ(renders.video->Render(frame.Get()), S_OK);
    std::vector<std::uint8_t> withRing = Pixels(frame.Get());
    // The centre is where the button was pressed, not where the cursor is seven frames later.
    const moxrec::RecordedEvent& e = plan.events[static_cast<std::size_t>(press)];
    int px = e.sample.x + e.sample.offsetX, py = e.sample.y + e.sample.offsetY;
    // This has to match how the filter sizes its ring: 30% of 36 pixels at the start, all of it at
    // progress 1. At 8/15 it is 36 * 0.673 = 24.24, so the pixel checked lies 24 left of the
    // centre.
    double radius = 36.0 * (0.3 + 0.7 * ParamDouble(ring.Get(), L"process"));
    int rx = px - static_cast<int>(std::lround(radius));
    EXPECT_NE(PixelAt(withRing, rx, py), PixelAt(without, rx, py));
    // This point is about 30 pixels from the centre, outside a ring of radius 24.
    EXPECT_EQ(PixelAt(withRing, px - 3, py + 30), PixelAt(without, px - 3, py + 30));  // away from ring and cursor
}

TEST_F(Recording, APressWithoutDurationKeepsTheStepAndAStillPositionChangesNothing) {
    Open();
    CMoxComPtr<IMoxTimelineBase> ring = NewMouseFilter(CLSID_MoxClickAnimation);
    ASSERT_EQ(timeline->AppendClip(ring.Get()), S_OK);
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(kWidth, kHeight);
    // Going to 19 first makes the next seek a real move, which is what triggers the update.
    ASSERT_EQ(renders.video->Seek(19, nullptr), S_OK);
    ASSERT_EQ(renders.video->Seek(20, nullptr), S_OK);  // the first press: a step of 1/15
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    ASSERT_EQ(ParamText(ring.Get(), L"process"), Text(1.0 / 15.0));

    ASSERT_EQ(renders.video->Seek(20, nullptr), S_OK);  // not moved: no update
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    // Advancing by 0 counts as not moving, just like a seek to the same frame; a second update
    // would have made the value 2/15.
    ASSERT_EQ(renders.video->Advance(0, nullptr), S_OK);
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    EXPECT_EQ(ParamText(ring.Get(), L"process"), Text(1.0 / 15.0));

    // The step comes from the duration: 0.5 s at 30 frames a second is 15 frames, so 1/15. A
    // duration of 0 gives no step to derive, and the one from the first press stays in use.
    ASSERT_EQ(FilterParam(ring.Get(), L"Duration")->SetDouble(P::kValue_Current, 0.0), S_OK);
    ASSERT_EQ(renders.video->Seek(50, nullptr), S_OK);  // the second press, "Duration" 0
    ASSERT_EQ(renders.video->Prepare(frame.Get()), S_OK);
    EXPECT_EQ(ParamText(ring.Get(), L"process"), Text(1.0 / 15.0));  // restarted with the previous step
}

TEST_F(Recording, TheAudioCarriesAClickWithinAFrameOfEachPress) {
    Open();
    std::vector<std::vector<std::int16_t>> sound = Sound();
    std::vector<bool> nearPress(kFrames, false);
    for (std::int64_t t : moxrec::PressTimes(plan)) {
        std::int32_t f = FrameOf(t);
        // The press frame and the next are added together because a click that starts late in its
        // frame has most of its sound in the following one.
        EXPECT_GT(Energy(sound[static_cast<std::size_t>(f)]) + Energy(sound[static_cast<std::size_t>(f + 1)]), 1e9)
            << f;
        // There is no clamping here, so each press of the plan must lie in frames 1 to 88 for the
        // neighbours to be valid indexes.
        for (std::int32_t g = f - 1; g <= f + 1; ++g) nearPress[static_cast<std::size_t>(g)] = true;
    }
    // Outside the three frames around each press the output must be exactly silent, so a click
    // that is late, doubled or too long fails too.
    for (std::int32_t f = 0; f < kFrames; ++f)
        if (!nearPress[static_cast<std::size_t>(f)]) {
            EXPECT_EQ(Energy(sound[static_cast<std::size_t>(f)]), 0.0) << f;
        }
}

// In a 25 fps timeline the 30 fps recording's cursor and clicks follow the render
// frames' times: frame n shows the cursor in force at n / 25 s, and each press is heard
// within a frame of the 25 fps frame that holds its time.
TEST_F(Recording, AtAnotherRateTheCursorAndTheClicksFollowTheFramesTimes) {
    Open();
    // The file stays the same; the timeline's rate alone changes, so frame numbers and recorded
    // event indexes no longer match.
    ASSERT_EQ(props->SetRational(MoxKey::Render::kRender_Framerate, MoxRational{25, 1}), S_OK);
    const std::int32_t frames = GetInt(props.Get(), MoxKey::Render::kRender_TotalFrameCount);
    // 90 * 25 / 30 = 75 frames, the same 3 s.
    ASSERT_EQ(frames, kFrames * 25 / kFps);
    for (std::int32_t f : {5, 33, 60}) {
        // Frame 33 now stands for 33 / 25 = 1.32 s, which is inside source frame 39. Picking the
        // event by frame number would show the cursor of 1.1 s.
        const moxrec::RecordedEvent* e = moxrec::EventAt(plan, FrameNumberToPTS(f, 25.0));
        ASSERT_TRUE(e);
        std::vector<std::uint8_t> pixels = Picture(f);
        EXPECT_EQ(PixelAt(pixels, e->sample.x + e->sample.offsetX, e->sample.y + e->sample.offsetY), 0xFF000000u) << f;
    }
    std::vector<std::vector<std::int16_t>> sound = Sound(frames);
    std::vector<bool> nearPress(static_cast<std::size_t>(frames), false);
    for (std::int64_t t : moxrec::PressTimes(plan)) {
        // The first press, just before 20 / 30 s, falls in frame 16 at this rate.
        const std::int32_t f = PTSToFrameNumber(t, 25.0);
        ASSERT_LT(f + 1, frames);
        EXPECT_GT(Energy(sound[static_cast<std::size_t>(f)]) + Energy(sound[static_cast<std::size_t>(f + 1)]), 1e9)
            << f;
        for (std::int32_t g = std::max(f - 1, 0); g <= f + 1; ++g) nearPress[static_cast<std::size_t>(g)] = true;
    }
    for (std::int32_t f = 0; f < frames; ++f)
        if (!nearPress[static_cast<std::size_t>(f)]) {
            EXPECT_EQ(Energy(sound[static_cast<std::size_t>(f)]), 0.0) << f;
        }
}

TEST_F(Recording, VolumeHalvesTheClickAndMuteSilencesIt) {
    Open();
    // The second press, one frame on, so that the frame is filled by the click and not by its
    // start.
    const std::size_t f = static_cast<std::size_t>(FrameOf(moxrec::PressTimes(plan)[1]) + 1);  // the click's body
    // Set outright, so the comparison does not depend on the default volume.
    ASSERT_EQ(props->SetInt(M::kMouse_AudioVolume, 100), S_OK);
    int full = Peak(Sound()[f]);
    ASSERT_EQ(props->SetInt(M::kMouse_AudioVolume, 50), S_OK);
    int half = Peak(Sound()[f]);
    // A floor on the full peak, because two silent frames would also pass the halving check. The
    // tolerance of 1 below leaves room for rounding: a peak of 10001 may halve to 5000 or 5001.
    EXPECT_GT(full, 1000);
    EXPECT_NEAR(half, full / 2.0, 1.0);
    ASSERT_EQ(props->SetInt(M::kMouse_AudioMute, 1), S_OK);
    // The volume is still 50 here, so the silence comes from the mute setting.
    for (const auto& frame : Sound()) EXPECT_EQ(Energy(frame), 0.0);
}

TEST_F(Recording, TheSoundFileGivenIsTheOneHeard) {
    const std::string tone = mousetest::Fixture("tone880.wav");  // 880 Hz, 0.4 s
    Open();
    // Six frames are 0.2 s: the 0.4 s tone is still sounding then.
    const std::size_t later = static_cast<std::size_t>(FrameOf(moxrec::PressTimes(plan)[0]) + 6);  // 0.2 s on
    // This baseline shows that what is heard in the same frame afterwards comes from the given
    // file.
    EXPECT_EQ(Energy(Sound()[later]), 0.0);  // the built-in click is over by then
    ASSERT_EQ(props->SetString(M::kMouse_SoundFilePath, Wide(tone).c_str()), S_OK);
    std::vector<std::int16_t> heard = Sound()[later];
    ASSERT_GT(Energy(heard), 1e9);
    int crossings = 0;  // 880 Hz: about 2 x 880 / 30 sign changes per channel in a frame
    // Samples of two channels alternate, so steps of 2 follow one channel and compare each sample
    // with its predecessor there.
    for (std::size_t i = 2; i < heard.size(); i += 2) crossings += (heard[i] < 0) != (heard[i - 2] < 0);
    // 1760 / 30 is 58.67, cut to 58 by integer division. The tolerance of 4 accepts 54 to 62,
    // enough to tell the pitch while allowing for where the frame cuts the wave.
    const int expected = 2 * 880 / 30;  // whole sign changes
    EXPECT_NEAR(crossings, expected, 4);
}

TEST_F(Recording, SavedFiltersLoadIntoANewTimelineInOrderAndACloneHasExactlyThem) {
    Open();
    CMoxComPtr<IMoxTimelineBase> highlight = NewMouseFilter(CLSID_MoxCursorHighlight);
    CMoxComPtr<IMoxTimelineBase> ring = NewMouseFilter(CLSID_MoxClickAnimation);
    // Clips of one level and position are ordered by address; levels make the order the user's.
    ASSERT_EQ(PropsOf(highlight.Get())->SetInt(MoxKey::Base::kLevel, 2), S_OK);
    // The lower level comes first, so the ring precedes the highlight although it is appended
    // second. An order that merely followed the appends would fail below.
    ASSERT_EQ(PropsOf(ring.Get())->SetInt(MoxKey::Base::kLevel, 1), S_OK);
    // Differs from the 0.5 s a new ring starts with, so finding 0.75 after loading proves that the
    // value was carried over.
    ASSERT_EQ(FilterParam(ring.Get(), L"Duration")->SetDouble(P::kValue_Current, 0.75), S_OK);
    ASSERT_EQ(timeline->AppendClip(highlight.Get()), S_OK);
    ASSERT_EQ(timeline->AppendClip(ring.Get()), S_OK);
    const std::vector<GUID> order = ClipClasses(timeline.Get());
    ASSERT_EQ(order.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(order[0], CLSID_MoxClickAnimation));

    CMoxComPtr<IMoxService> service;
    ASSERT_EQ(timeline.As(IID_IMoxService, &service), S_OK);
    CMoxComPtr<IMoxProperties> saved;
    ASSERT_EQ(service->GetProperties(saved.Out()), S_OK);
    // A fresh source with no path or clips set by the test; what it holds after SetProperties
    // comes from the saved properties.
    CMoxComPtr<IMoxTimelineBase> loaded = NewSource();
    CMoxComPtr<IMoxService> loader;
    ASSERT_EQ(loaded.As(IID_IMoxService, &loader), S_OK);
    ASSERT_EQ(loader->SetProperties(saved.Get()), S_OK);
    std::vector<GUID> loadedOrder = ClipClasses(loaded.Get());
    ASSERT_EQ(loadedOrder.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(IsEqualGUID(loadedOrder[i], order[i])) << i;

    std::vector<GUID> ids;
    loaded->GetClipIds(&kEverything, &ids);
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        ASSERT_EQ(loaded->GetClipById(&id, clip.Out()), S_OK);
        CMoxComPtr<IMoxProperties> clipProps = PropsOf(clip.Get());
        // The placement must survive as well as the class: a filter loaded with another range
        // would no longer cover the whole recording.
        EXPECT_EQ(GetInt(clipProps.Get(), R::kRender_Position), 0);
        EXPECT_EQ(GetRange(clipProps.Get(), R::kRender_RangFrameNumber).end, kFrames - 1);
        GUID clsid{};
        clipProps->GetGuid(MoxKey::Base::kCLSID, &clsid);
        if (IsEqualGUID(clsid, CLSID_MoxClickAnimation)) {
            EXPECT_EQ(ParamDouble(clip.Get(), L"Duration"), 0.75);
        }
    }

    CMoxComPtr<IMoxClonable> clonable;
    ASSERT_EQ(timeline.As(IID_IMoxClonable, &clonable), S_OK);
    CMoxComPtr<IMoxTimelineBase> clone;
    ASSERT_EQ(clonable->Clone(clone.Out()), S_OK);
    ASSERT_TRUE(clone);
    EXPECT_EQ(GetString(PropsOf(clone.Get()).Get(), MoxKey::Base::kStrFileFullPath),
              GetString(props.Get(), MoxKey::Base::kStrFileFullPath));
    // Exactly two: a clone that both copied the clips and loaded them again from the properties
    // would have four.
    EXPECT_EQ(ClipClasses(clone.Get()).size(), 2u);
}

// A damaged recording may hold any 32-bit position and offset: the sums wrap as 32-bit
// integers do, and the frame still renders.
TEST_F(Recording, APositionPastTheIntegerRangeWrapsAndStillRenders) {
    // Works on a copy of the plan and does not call Open(), because the timeline must load the
    // file made below.
    moxrec::RecordingSpec extreme = plan;
    extreme.withSound = false;
    for (moxrec::RecordedEvent& e : extreme.events) {
        // The sums cross the 32-bit limits in both directions: x is 2147483647 + 1, which wraps to
        // -2147483648, and y is -2147483648 - 1, which wraps to 2147483647.
        e.sample.x = 2147483647;
        e.sample.offsetX = 1;
        // Written as a subtraction because 2147483648 does not fit in an int, so the minimum
        // cannot be given as a negated int literal.
        e.sample.y = -2147483647 - 1;
        e.sample.offsetY = -1;
    }
    const std::string path = (mousetest::TempDir() / "extreme.mkv").string();
    std::string error;
    ASSERT_TRUE(moxrec::MakeRecording(path, extreme, &error)) << error;
    ASSERT_EQ(SetPath(timeline.Get(), Wide(path)), S_OK);
    renders = RendersOf(timeline.Get());
    CMoxComPtr<IMoxTimelineBase> highlight = NewMouseFilter(CLSID_MoxCursorHighlight);
    ASSERT_EQ(timeline->AppendClip(highlight.Get()), S_OK);
    ASSERT_EQ(timeline->AppendClip(NewMouseFilter(CLSID_MoxClickAnimation).Get()), S_OK);
    // The press frame, the one after it, and an earlier one, so the ring and the highlight both
    // get the wrapped position. Picture() itself checks that each frame renders.
    Picture(20);
    Picture(21);
    Picture(10);
    // As a float, 2147483647 rounds to 2147483648. Both sides go through the same type and text
    // conversion, so the comparison remains exact.
    EXPECT_EQ(ParamText(highlight.Get(), L"iMouse"), CMoxValue(MoxPointF{-2147483648.0f, 2147483647.0f}).Text());
}
