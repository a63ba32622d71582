// The mouse-effect object over a real recording: samples by time, the cursor drawn at
// (x + offsetX, y + offsetY) with scale, opacity and visibility, and click sounds mixed
// at the presses with volume, mute, a sound file and across frame boundaries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "MouseTestUtil.h"

using namespace mousetest;

namespace {

// Times in these tests count 100 ns ticks, ten million to the second as AudioFrame computes them,
// so a millisecond is 10000 ticks and 5 * kMs is 50000.
constexpr std::int64_t kMs = 10000;

CMoxComPtr<IMoxMouseEffect> NewEffect() {
    CMoxComPtr<IMoxMouseEffect> effect;
    MoxCommon::GetInterface(CLSID_MoxMouseEffect, nullptr, 0, IID_IMoxMouseEffect, effect.OutVoid());
    return effect;
}

// A new factory request is made on each call. The temporary pointer returned here lives until the
// end of the full expression, long enough for the single Create call chained onto it.
CMoxComPtr<IMoxMediaFactory> Factory() {
    CMoxComPtr<IMoxMediaFactory> factory;
    MoxCommon::GetInterface(CLSID_MoxMediaFactory, nullptr, 0, IID_IMoxMediaFactory, factory.OutVoid());
    return factory;
}

// The picture is filled with one known opaque colour before any mixing, so a test can tell an
// untouched pixel from a drawn one by comparing it with 0xFF204060. The duration of 333333 ticks
// is one frame at 30 frames a second.
CMoxComPtr<IMoxFrame> VideoFrame(std::int64_t time, int width = 640, int height = 360) {
    CMoxComPtr<IMoxFrame> frame;
    Factory()->CreateVideoFrame(frame.Out(), width, height, 0, 0);
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    image->Fill(0xFF204060);
    frame->SetTime(time, 333333);
    return frame;
}

// The buffer is zeroed first, because the effect mixes into what is already there and the silence
// checks expect exact zeros.
CMoxComPtr<IMoxFrame> AudioFrame(std::int64_t start, std::int32_t samples) {
    CMoxComPtr<IMoxFrame> frame;
    Factory()->CreateAudioFrame(frame.Out(), samples, 44100, 2, 66);
    std::memset(frame->GetData(), 0, frame->GetByteCount());
    // The count is widened before the multiplication: 1470 * 10000000 does not fit 32 bits. The
    // division truncates, so 1470 samples last 333333 ticks, while 882 give exactly 200000.
    frame->SetTime(start, static_cast<std::int64_t>(samples) * 10000000 / 44100);
    return frame;
}

std::uint32_t Pixel(IMoxFrame* frame, int x, int y) {
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    std::uint32_t px = 0;
    // Rows are found through the stride, which may be wider than the picture. There is no range
    // check, so x and y must lie inside the frame.
    std::memcpy(&px, image->GetBits() + y * image->GetStride() + x * 4, 4);
    return px;  // 0xAARRGGBB on little-endian BGRA bytes
}

// Returns a copy of the interleaved 16-bit values of both channels, so the result outlives the
// frame it was read from. MixedAt depends on this, as its frame is gone when it returns.
std::vector<std::int16_t> Samples(IMoxFrame* frame) {
    auto* p = reinterpret_cast<const std::int16_t*>(frame->GetData());
    return std::vector<std::int16_t>(p, p + frame->GetByteCount() / 2);
}

// Sum of squares, so positive and negative samples cannot cancel out: the result is 0.0 exactly
// when every sample is zero, which lets the tests compare silence with EXPECT_EQ.
double Energy(const std::vector<std::int16_t>& s) {
    double e = 0;
    for (std::int16_t v : s) e += static_cast<double>(v) * v;
    return e;
}

int Peak(const std::vector<std::int16_t>& s) {
    int peak = 0;
    // Widened to int before the absolute value, so -32768 gives 32768, which a 16-bit value cannot
    // hold.
    for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

class MouseEffect : public ::testing::Test {
protected:
    // Runs before each test, so volume, scale or a sound file set by one test does not reach the
    // next. A failed ASSERT here keeps the test body from running with empty pointers.
    void SetUp() override {
        m_reader = OpenReader(Recording("mkv"));
        ASSERT_TRUE(m_reader);
        m_effect = NewEffect();
        ASSERT_TRUE(m_effect);
        ASSERT_EQ(m_effect->SetMouseStream(OpenMouseStream(m_reader.Get())), S_OK);
    }

    // Mixes into a new silent frame, so the samples returned hold nothing but what this one call
    // added. EXPECT is used since an ASSERT cannot return from a function that yields a value.
    std::vector<std::int16_t> MixedAt(std::int64_t start, std::int32_t samples) {
        auto frame = AudioFrame(start, samples);
        EXPECT_EQ(m_effect->MixInto(frame), S_OK);
        return Samples(frame.Get());
    }

    // The same plan Recording() writes to the file, so expected positions, states and press times
    // are read from here and not repeated as numbers. Tests index its events directly and rely on
    // their order.
    moxrec::RecordingSpec m_spec = moxrec::DefaultRecording();
    CMoxComPtr<IMoxMediaReader> m_reader;
    CMoxComPtr<IMoxMouseEffect> m_effect;
};

}  // namespace

// The defaults are read before anything is set. NaN and infinity are tried besides zero and
// negative values because NaN fails every comparison, so a plain "not above zero" check written as
// size <= 0 would let it through.
TEST_F(MouseEffect, AnswersTheHostControlOnTheSameObject) {
    CMoxComPtr<IMoxMouseEffectControl> control;
    ASSERT_EQ(m_effect->QueryInterface(IID_IMoxMouseEffectControl, control.OutVoid()), S_OK);
    EXPECT_EQ(control->GetCursorVisible(), 1);
    EXPECT_EQ(control->GetClickSounds(), 1);
    EXPECT_EQ(control->GetCursorSize(), 1.0);
    EXPECT_EQ(control->SetCursorSize(0.0), E_INVALIDARG);
    EXPECT_EQ(control->SetCursorSize(NAN), E_INVALIDARG);
    EXPECT_EQ(m_effect->SetScale(-1.0), E_INVALIDARG);
    EXPECT_EQ(m_effect->SetOpacity(INFINITY), E_INVALIDARG);
    EXPECT_EQ(m_effect->MixInto(CMoxComPtr<IMoxFrame>()), E_POINTER);
}

TEST_F(MouseEffect, GivesTheSampleInForceAtATime) {
    for (int i : {0, 20, 41, 89}) {
        const moxrec::RecordedEvent& want = m_spec.events[static_cast<std::size_t>(i)];
        // A sample holds from its own time until the next event, so the exact time and 5 ms later
        // must give the same answer. The events chosen need a gap longer than that after them.
        for (std::int64_t t : {want.time, want.time + 5 * kMs}) {
            MoxMouseSample s{};
            ASSERT_EQ(m_effect->GetMouseSample(t, &s), S_OK) << t;
            EXPECT_EQ(s.x, want.sample.x);
            EXPECT_EQ(s.y, want.sample.y);
            EXPECT_EQ(s.state, want.sample.state);
            EXPECT_EQ(s.offsetX, want.sample.offsetX);
        }
    }
    // The output is optional: with null the call still reports whether a sample exists at that
    // time.
    EXPECT_EQ(m_effect->GetMouseSample(m_spec.events[3].time, nullptr), S_OK);
    // A time before the first event is an ordinary "nothing there", S_FALSE and not an error.
    // Taking the track away with an empty stream gives the same answer for a time that had a
    // sample before.
    EXPECT_EQ(m_effect->GetMouseSample(-1, nullptr), S_FALSE);
    ASSERT_EQ(m_effect->SetMouseStream(CMoxComPtr<IMoxMediaStream>()), S_OK);
    EXPECT_EQ(m_effect->GetMouseSample(m_spec.events[3].time, nullptr), S_FALSE);
}

TEST_F(MouseEffect, DrawsTheCursorAtThePositionPlusTheOffset) {
    for (int i : {5, 33, 70}) {
        const moxrec::RecordedEvent& e = m_spec.events[static_cast<std::size_t>(i)];
        // The pointer position and the offset are added to get the pixel where the hot spot lands,
        // and every check below is relative to it.
        int x = e.sample.x + e.sample.offsetX, y = e.sample.y + e.sample.offsetY;
        // The hand's picture starts 4 pixels left of its hot spot, so the background check has to
        // step 5 pixels left for it, but 1 pixel for a cursor whose hot spot is at its left edge.
        int hot = e.sample.cursor == 1 ? 4 : 0;  // the hand's hot spot is its fingertip
        auto frame = VideoFrame(e.time + kMs);
        ASSERT_EQ(m_effect->MixInto(frame), S_OK);
        EXPECT_EQ(Pixel(frame.Get(), x, y), 0xFF000000u) << i;            // outline at the hot spot
        EXPECT_EQ(Pixel(frame.Get(), x + 1, y + 2), 0xFFFFFFFFu) << i;    // fill inside
        EXPECT_EQ(Pixel(frame.Get(), x - hot - 1, y), 0xFF204060u) << i;  // left of the cursor
        EXPECT_EQ(Pixel(frame.Get(), x, y + 40), 0xFF204060u) << i;       // below it
    }
}

TEST_F(MouseEffect, ScalesBlendsHidesAndMapsTheCursorToTheFrameSize) {
    const moxrec::RecordedEvent& e = m_spec.events[5];
    // The pixel checks below are tied to the arrow's shape, so the test stops if event 5 ever
    // carries another cursor.
    ASSERT_EQ(e.sample.cursor, 0);
    int x = e.sample.x + e.sample.offsetX, y = e.sample.y + e.sample.offsetY;
    auto frame = VideoFrame(e.time);
    ASSERT_EQ(m_effect->SetScale(2.0), S_OK);
    ASSERT_EQ(m_effect->MixInto(frame), S_OK);
    // At scale 2 the row 20 below the hot spot comes from row 10 of the arrow.
    EXPECT_EQ(Pixel(frame.Get(), x, y + 20), 0xFF000000u);  // the arrow's left edge, twice as long

    ASSERT_EQ(m_effect->SetScale(1.0), S_OK);
    ASSERT_EQ(m_effect->SetOpacity(0.5), S_OK);
    // Each step takes a new frame, since the previous one already has a cursor drawn on it.
    frame = VideoFrame(e.time);
    ASSERT_EQ(m_effect->MixInto(frame), S_OK);
    // Each channel is the mean of 255 and the background, with halves rounded up: 0x20 gives 143.5
    // and so 0x90, 0x40 gives 159.5 and so 0xA0, 0x60 gives 175.5 and so 0xB0.
    EXPECT_EQ(Pixel(frame.Get(), x + 1, y + 2), 0xFF90A0B0u);  // white over 0x204060, half way

    frame = VideoFrame(e.time, 320, 180);  // a half-size frame: position and size follow
    ASSERT_EQ(m_effect->SetOpacity(1.0), S_OK);
    ASSERT_EQ(m_effect->MixInto(frame), S_OK);
    // Shrinking may mix the outline with its neighbours, so here the pixel only has to differ from
    // the background. The exact white is checked further inside the arrow.
    EXPECT_NE(Pixel(frame.Get(), x / 2, y / 2), 0xFF204060u);
    EXPECT_EQ(Pixel(frame.Get(), x / 2 + 1, y / 2 + 5), 0xFFFFFFFFu);

    CMoxComPtr<IMoxMouseEffectControl> control;
    ASSERT_EQ(m_effect->QueryInterface(IID_IMoxMouseEffectControl, control.OutVoid()), S_OK);
    // Hidden through the control interface and observed through MixInto, which shows that both
    // interfaces work on one state.
    ASSERT_EQ(control->SetCursorVisible(0), S_OK);
    frame = VideoFrame(e.time);
    ASSERT_EQ(m_effect->MixInto(frame), S_OK);
    EXPECT_EQ(Pixel(frame.Get(), x, y), 0xFF204060u);
}

TEST_F(MouseEffect, MixesTheClickAtEachPressAndNothingElsewhere) {
    for (std::int64_t press : moxrec::PressTimes(m_spec)) {
        // 1470 samples last 33.3 ms. Starting 5 ms early leaves about 28 ms of click in the frame,
        // starting 40 ms early ends it 6.7 ms before the press, and the third window covers 100 to
        // 133 ms after it. Presses in the recording must be far enough apart that no other click
        // falls into the two silent windows.
        EXPECT_GT(Energy(MixedAt(press - 5 * kMs, 1470)), 1e9) << press;
        EXPECT_EQ(Energy(MixedAt(press - 40 * kMs, 1470)), 0.0) << press;   // ends before the press
        EXPECT_EQ(Energy(MixedAt(press + 100 * kMs, 1470)), 0.0) << press;  // after the click died out
    }
}

TEST_F(MouseEffect, ContinuesAClickIntoTheNextFrameExactlyOnce) {
    std::int64_t press = moxrec::PressTimes(m_spec).front();
    std::int64_t start = press - 10 * kMs;
    std::vector<std::int16_t> whole = MixedAt(start, 1764);  // 40 ms in one frame
    // 882 samples are exactly 20 ms, or 200000 ticks, so the two halves meet without a rounding
    // gap. The press lies 10 ms into the first half and its click crosses the boundary.
    std::vector<std::int16_t> a = MixedAt(start, 882), b = MixedAt(start + 200000, 882);
    a.insert(a.end(), b.begin(), b.end());
    // Shows that the click really reaches the second frame; otherwise the equality below would say
    // nothing about continuing it.
    EXPECT_GT(Energy(b), 1e6);
    EXPECT_EQ(a, whole);
    EXPECT_EQ(MixedAt(start + 200000, 882), b);  // played again after a seek: the same, not doubled
}

TEST_F(MouseEffect, FollowsVolumeAndMuteAndTheHostSwitch) {
    std::int64_t press = moxrec::PressTimes(m_spec)[1];
    int full = Peak(MixedAt(press, 1470));
    ASSERT_EQ(m_effect->SetVolume(50), S_OK);
    int half = Peak(MixedAt(press, 1470));
    // One unit of tolerance leaves room for rounding samples to whole numbers, for an odd full
    // peak as well.
    EXPECT_NEAR(half, full / 2.0, 1.0);
    ASSERT_EQ(m_effect->SetMute(1), S_OK);
    EXPECT_EQ(Energy(MixedAt(press, 1470)), 0.0);
    // Mute is lifted before the host switch is tried, so the silence at the end can come from the
    // switch alone.
    ASSERT_EQ(m_effect->SetMute(0), S_OK);
    CMoxComPtr<IMoxMouseEffectControl> control;
    ASSERT_EQ(m_effect->QueryInterface(IID_IMoxMouseEffectControl, control.OutVoid()), S_OK);
    ASSERT_EQ(control->SetClickSounds(0), S_OK);
    EXPECT_EQ(Energy(MixedAt(press, 1470)), 0.0);
}

TEST_F(MouseEffect, PlaysTheSoundFileGivenAndKeepsTheSoundWhenAFileFails) {
    const std::string tone = Fixture("tone.wav");  // 440 Hz, 0.5 s
    // The window used throughout starts 200 ms after the press: past the end of the built-in click
    // but well inside the half-second tone, so its energy tells which of the two sounds is loaded.
    std::int64_t press = moxrec::PressTimes(m_spec).front();
    EXPECT_EQ(Energy(MixedAt(press + 200 * kMs, 1470)), 0.0);  // the built-in click is short
    ASSERT_EQ(m_effect->SetSoundFile(Wide(tone).c_str()), S_OK);
    EXPECT_GT(Energy(MixedAt(press + 200 * kMs, 1470)), 1e9);
    EXPECT_EQ(m_effect->SetSoundFile(Wide(tone).c_str()), S_OK);  // the same path again: no reload

    EXPECT_LT(m_effect->SetSoundFile(Wide((TempDir() / "missing.wav").string()).c_str()), 0);
    EXPECT_GT(Energy(MixedAt(press + 200 * kMs, 1470)), 1e9);  // still the tone
    ASSERT_EQ(m_effect->SetSoundFile(L""), S_OK);              // back to the built-in click
    EXPECT_EQ(Energy(MixedAt(press + 200 * kMs, 1470)), 0.0);
}

// The two threads interleave freely, so scale, volume and mute can change between any two mixes.
// No pixel or sample value can be predicted, and only the result codes are checked.
TEST_F(MouseEffect, SharesItsStateSafelyBetweenAVideoAndAnAudioThread) {
    std::int64_t press = moxrec::PressTimes(m_spec).front();
    std::thread video([&] {
        for (int i = 0; i < 30; ++i) {
            auto frame = VideoFrame(m_spec.events[static_cast<std::size_t>(i)].time);
            EXPECT_EQ(m_effect->MixInto(frame), S_OK);
            m_effect->SetScale(1.0 + i % 3);
        }
    });
    std::thread audio([&] {
        for (int i = 0; i < 200; ++i) {
            // The same press is mixed on every pass, so the audio thread keeps using the click
            // while the video thread is busy with the same object.
            EXPECT_EQ(m_effect->MixInto(AudioFrame(press, 1470)), S_OK);
            m_effect->SetVolume(i % 101);
            m_effect->SetMute(i % 2);
        }
    });
    // Both threads use the locals and the fixture by reference, so they must end before the test
    // returns. Destroying a thread that was not joined would also terminate the program.
    video.join();
    audio.join();
}

TEST_F(MouseEffect, RefusesAStreamThatIsNotAMouseTrackAndKeepsItsTrack) {
    for (std::int32_t type : {MoxStreamType::kStreamType_Audio, MoxStreamType::kStreamType_Video}) {
        CMoxComPtr<IMoxMediaStream> other;
        ASSERT_EQ(m_reader->GetStream(FindStream(m_reader.Get(), type), other.Out()), S_OK) << type;
        // The refusal must leave the earlier track in place, which the lookup after it proves:
        // event 20 still gives its own position.
        EXPECT_EQ(m_effect->SetMouseStream(other), E_INVALIDARG) << type;
        MoxMouseSample s{};
        ASSERT_EQ(m_effect->GetMouseSample(m_spec.events[20].time, &s), S_OK) << type;
        EXPECT_EQ(s.x, m_spec.events[20].sample.x);
    }
}

TEST_F(MouseEffect, RefusesSoundFilesWithoutSoundAndKeepsTheClick) {
    std::string text = (TempDir() / "notes.txt").string();
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("not a sound at all\n", f);
    std::fclose(f);
    moxrec::RecordingSpec silent;
    silent.withSound = false;
    silent.frames = 5;
    std::string video = (TempDir() / "picture-only.mkv").string(), error;
    ASSERT_TRUE(moxrec::MakeRecording(video, silent, &error)) << error;
    std::int64_t press = moxrec::PressTimes(m_spec).front();
    // Reference energy of the built-in click. Mixing the same window again gives identical
    // samples, so the loop can compare for exact equality.
    const double click = Energy(MixedAt(press, 1470));
    ASSERT_GT(click, 0.0);
    // Three different ways to fail: a folder, a file that is no media at all, and a valid video
    // without an audio track.
    for (const std::string& path : {TempDir().string(), text, video}) {
        EXPECT_LT(m_effect->SetSoundFile(Wide(path).c_str()), 0) << path;
        EXPECT_EQ(Energy(MixedAt(press, 1470)), click) << path;
    }
}

namespace {

/// A host's video frame over its own buffer, with any stride.
class HostFrame final : public IMoxFrame, public IMoxImage {
public:
    // Every byte starts as 0x5A, a mark that shows later what was written. The size uses the
    // absolute stride, so a negative one still gets a buffer; with a stride of 16 it is just 5760
    // bytes, far less than a 640x360 picture needs.
    HostFrame(int width, int height, int stride, std::int64_t time)
        : m_w(width),
          m_h(height),
          m_stride(stride),
          m_time(time),
          m_bits(static_cast<std::size_t>(std::abs(stride)) * static_cast<std::size_t>(height), 0x5A) {}
    // Offers no other interface, so the effect has to manage with the IMoxFrame it is given and
    // its GetImage.
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and nothing is ever deleted, so smart pointers may hold and drop the
    // object freely. The frame must outlive them all.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }  // lives on the test's stack
    HRESULT SetTime(std::int64_t, std::int64_t) override { return S_OK; }
    HRESULT GetTime(std::int64_t* start, std::int64_t* duration) override {
        *start = m_time;
        *duration = 333333;
        return S_OK;
    }
    std::int32_t GetKind() override { return MoxStreamType::kStreamType_Video; }
    std::int32_t GetWidth() override { return m_w; }
    std::int32_t GetHeight() override { return m_h; }
    std::uint32_t GetByteCount() override { return static_cast<std::uint32_t>(m_bits.size()); }
    std::uint8_t* GetData() override { return m_bits.data(); }
    HRESULT Clear() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    // The frame is its own image. No reference is added, as counting has no effect here.
    IMoxImage* GetImage(IMoxImage** out) override { return *out = this; }
    std::uint32_t GetFormat() override { return MoxPixelFormat::kBGRA; }
    HRESULT Fill(std::uint32_t) override { return E_NOTIMPL; }
    std::int32_t GetStride() override { return m_stride; }
    std::uint8_t* GetBits() override { return m_bits.data(); }
    HRESULT Resize(std::int32_t, std::int32_t) override { return E_NOTIMPL; }
    std::uint32_t GetByteSize() override { return GetByteCount(); }
    HRESULT CopyFrom(IMoxImage*) override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT SetBlendFlag(std::int32_t) override { return S_OK; }
    std::int32_t GetBlendFlag() override { return 0; }

    /// Bytes written outside the picture's rows (the padding of a wide stride).
    int PaddingWritten() const {
        int written = 0;
        // For 640 pixels and a stride of 2596 this looks at bytes 2560 to 2595 of each row. With a
        // stride no wider than the picture the inner loop does not run and the result is 0.
        for (int y = 0; y < m_h; ++y)
            for (int x = m_w * 4; x < m_stride; ++x)
                written += m_bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_stride) +
                                  static_cast<std::size_t>(x)] != 0x5A;
        return written;
    }
    bool Touched() const {
        return std::any_of(m_bits.begin(), m_bits.end(), [](std::uint8_t b) { return b != 0x5A; });
    }

private:
    int m_w, m_h, m_stride;
    std::int64_t m_time;
    std::vector<std::uint8_t> m_bits;
};

}  // namespace

TEST_F(MouseEffect, DrawsIntoAWideStrideAndRefusesRowsNarrowerThanThePicture) {
    const std::int64_t t = m_spec.events[20].time;
    // 36 spare bytes follow each row, so a drawing that took the rows as tightly packed would land
    // in the wrong place.
    HostFrame wide(640, 360, 640 * 4 + 36, t);
    EXPECT_EQ(m_effect->MixInto(CMoxComPtr<IMoxFrame>(static_cast<IMoxFrame*>(&wide))), S_OK);
    EXPECT_TRUE(wide.Touched());
    EXPECT_EQ(wide.PaddingWritten(), 0);
    // Far too narrow, one pixel short, and rows running backwards. Each must be refused before the
    // first byte is written, since drawing would leave the row or the buffer.
    for (int stride : {16, 640 * 4 - 4, -640 * 4}) {
        HostFrame bad(640, 360, stride, t);
        EXPECT_EQ(m_effect->MixInto(CMoxComPtr<IMoxFrame>(static_cast<IMoxFrame*>(&bad))), E_INVALIDARG) << stride;
        EXPECT_FALSE(bad.Touched()) << stride;
    }
}

// Presses recorded at one instant are one click: summing them would only saturate, and a
// hostile track of a million presses at one time would make each frame endless.
TEST_F(MouseEffect, PressesAtOneInstantSoundAsOneClick) {
    auto effectFor = [](int presses, const std::string& name) {
        moxrec::RecordingSpec plan;
        plan.frames = 5;
        plan.events.resize(1 + static_cast<std::size_t>(presses));
        // Starts at 1, so the first event keeps its default values and all the presses share the
        // time of 50 ms.
        for (std::size_t i = 1; i < plan.events.size(); ++i) {
            plan.events[i].time = 50 * kMs;
            plan.events[i].sample.state = 1;
        }
        std::string path = (TempDir() / name).string(), error;
        EXPECT_TRUE(moxrec::MakeRecording(path, plan, &error)) << error;
        auto reader = OpenReader(path);
        auto effect = NewEffect();
        EXPECT_EQ(effect->SetMouseStream(OpenMouseStream(reader.Get())), S_OK);
        // The frame runs from 40 to about 73 ms, so the press falls 10 ms into it.
        auto frame = AudioFrame(40 * kMs, 1470);
        EXPECT_EQ(effect->MixInto(frame), S_OK);
        return Samples(frame.Get());
    };
    std::vector<std::int16_t> one = effectFor(1, "one-press.mkv");
    EXPECT_GT(Energy(one), 1e9);
    // Compared sample by sample, so even a slightly louder click from the 5000 presses would fail.
    EXPECT_EQ(effectFor(5000, "many-presses.mkv"), one);
}
