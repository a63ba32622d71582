// Audio streams: frames sized as the audio render sizes them rebuild the straight
// decode with no sample lost or repeated (from frame 0 and after a seek), late sound
// starts with silence, and any input format comes out 44100 Hz stereo 16-bit.
#include <gtest/gtest.h>
#include <cstring>
#include "MediaTestUtil.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxFrmRateCalc.h"

using namespace mediatest;

namespace {

/// The audio render's byte offset of frame f (a multiple of one stereo sample).
std::int64_t FrameBytesAt(std::int64_t f, double fps) {
    // At 25 fps each frame is 176400 / 25 = 7056 bytes. At 30000/1001 it averages 5885.88, so
    // single frames take 5884 or 5888 bytes and sizes must come from the difference of two
    // offsets.
    return MoxAudioBytes::FrameOffset(f, MoxAudioFormat::kRenderBytesPerSecond, fps);
}

struct SoundRun {
    std::vector<std::uint8_t> bytes;
    // Start time in 100 ns units of the first sample read; -1 means that none has been read.
    std::int64_t firstStart = -1;
};

/// Reads `frames` frames from frame `first` the way the audio render drives a stream.
SoundRun ReadFrames(IMoxMediaStream* stream, double fps, int first, int frames, bool seek) {
    SoundRun run;
    if (seek) {
        // Only a frame size is set here, with offset 0, so the position must come from the time
        // given to SeekTo. The other branch sets the byte offset directly and never seeks.
        stream->SetFrameBytes(static_cast<std::int32_t>(FrameBytesAt(1, fps)), 0);
        stream->SeekTo(FrameNumberToPTS(first, fps), 1);
    } else {
        stream->SetFrameBytes(static_cast<std::int32_t>(FrameBytesAt(first + 1, fps) - FrameBytesAt(first, fps)),
                              FrameBytesAt(first, fps));
    }
    for (int f = first; f < first + frames; ++f) {
        auto size = static_cast<std::int32_t>(FrameBytesAt(f + 1, fps) - FrameBytesAt(f, fps));
        // The size is set anew before each read because it varies at fractional rates; -1 leaves
        // the position where the last Skip or seek put it.
        EXPECT_EQ(stream->SetFrameBytes(size, -1), S_OK);
        CMoxComPtr<IMoxDecodedSample> sample;
        EXPECT_EQ(stream->ReadSample(sample.Out()), S_OK);
        // A missing sample ends the run early, which the callers' checks on the number of bytes
        // then catch.
        if (!sample) break;
        EXPECT_EQ(sample->GetByteCount(), static_cast<std::uint32_t>(size));
        std::int64_t start = 0, duration = 0;
        sample->GetTime(&start, &duration);
        if (run.firstStart < 0) run.firstStart = start;
        run.bytes.insert(run.bytes.end(), sample->GetData(), sample->GetData() + sample->GetByteCount());
        std::int32_t done = 0;
        // Reading does not move the stream; without this Skip each turn would return the same
        // frame.
        stream->Skip(1, &done);
        EXPECT_EQ(done, 1);
    }
    return run;
}

struct ContiguityCase {
    MoxRational rate;
    int first;
    bool seek;
};

// Each case joins 1000 frames and compares them with the raw decode, so a single sample lost or
// repeated at a frame border shifts all that follows and fails the test.
class AudioContiguity : public ::testing::TestWithParam<ContiguityCase> {};

TEST_P(AudioContiguity, ThousandFramesRebuildTheStraightDecode) {
    const ContiguityCase& c = GetParam();
    const std::vector<std::uint8_t> raw = ReadBytes(Fixture("noise.raw"));
    ASSERT_GT(raw.size(), 7000000u);
    auto reader = OpenFixture("noise.wav");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    double fps = MoxFps(c.rate);
    if (c.seek) ReadFrames(stream.Get(), fps, 0, 3, false);  // a stream that has decoded elsewhere first
    SoundRun run = ReadFrames(stream.Get(), fps, c.first, 1000, c.seek);
    std::int64_t offset = FrameBytesAt(c.first, fps);
    ASSERT_EQ(run.bytes.size(), static_cast<std::size_t>(FrameBytesAt(c.first + 1000, fps) - offset));
    // The case at 25 fps from frame 117 ends at 1117 * 7056 = 7881552 bytes, more than the size
    // checked at the top, so this check is what keeps memcmp inside raw.
    ASSERT_LE(offset + run.bytes.size(), raw.size());
    // Adding half the divisor rounds to nearest. Frame 117 at 25 fps starts at byte 825552, sample
    // 206388, which gives 46800000, or 4.68 s.
    EXPECT_EQ(run.firstStart, (offset / 4 * 10000000 + 22050) / 44100);  // nearest 100 ns
    EXPECT_TRUE(std::memcmp(run.bytes.data(), raw.data() + offset, run.bytes.size()) == 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioContiguity,
                         ::testing::Values(ContiguityCase{{25, 1}, 0, false}, ContiguityCase{{30000, 1001}, 0, false},
                                           ContiguityCase{{25, 1}, 117, true}, ContiguityCase{{30000, 1001}, 117, true},
                                           ContiguityCase{{30000, 1001}, 5, true}));

// Sound resampled to 44.1 kHz: a seek gives the bytes a sequential read gives at the same
// frames, for PCM in Matroska (millisecond times) and AAC in MP4. The AAC is encoded
// without noise substitution: the decoder's noise generator carries its state across
// frames, so such sound cannot be exact after a seek, resampled or not.
struct ResampledCase {
    const char* file;
    int frame;
};

class ResampledSeek : public ::testing::TestWithParam<ResampledCase> {};

TEST_P(ResampledSeek, GivesTheBytesOfTheSequentialRead) {
    const ResampledCase& c = GetParam();
    const double fps = MoxFps({30000, 1001});
    auto reader = OpenFixture(c.file);
    auto sequential = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(sequential);
    // Reading from frame 0 through the last frame compared makes whole a reference in which byte
    // offsets equal stream offsets.
    const SoundRun whole = ReadFrames(sequential.Get(), fps, 0, c.frame + 4, false);
    // A second reader keeps the seeking stream apart from the decoder and resampler state of the
    // sequential one.
    auto seeker = OpenFixture(c.file);
    auto seeking = OpenStream(seeker.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(seeking);
    // Frame 200 lies past every tested frame, so the seek that follows goes backwards and has to
    // discard state from later sound.
    ReadFrames(seeking.Get(), fps, 200, 2, true);  // decoded elsewhere first
    const SoundRun run = ReadFrames(seeking.Get(), fps, c.frame, 4, true);
    const std::size_t offset = static_cast<std::size_t>(FrameBytesAt(c.frame, fps));
    ASSERT_EQ(run.bytes.size(), static_cast<std::size_t>(FrameBytesAt(c.frame + 4, fps)) - offset);
    ASSERT_LE(offset + run.bytes.size(), whole.bytes.size());
    // Differing bytes are counted so that a failure reports one total instead of a message for
    // each byte.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < run.bytes.size(); ++i) differ += run.bytes[i] != whole.bytes[offset + i];
    EXPECT_EQ(differ, 0u) << c.file << " frame " << c.frame;
}

INSTANTIATE_TEST_SUITE_P(Files, ResampledSeek,
                         ::testing::Values(ResampledCase{"tone48000.mkv", 100}, ResampledCase{"tone48000.mkv", 151},
                                           ResampledCase{"tone22050.mkv", 100}, ResampledCase{"tone22050.mkv", 151},
                                           ResampledCase{"tone48000aac.mp4", 100},
                                           ResampledCase{"tone48000aac.mp4", 151}));

// Returns the buffer's size when every byte is zero, so a result equal to the length means
// complete silence.
std::size_t FirstNonZero(const std::vector<std::uint8_t>& b) {
    for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i]) return i;
    return b.size();
}

TEST(AudioStream, SoundThatStartsLateBeginsWithSilence) {
    auto reader = OpenFixture("late.mkv");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    SoundRun run = ReadFrames(stream.Get(), 25, 0, 25, false);  // one second
    std::size_t first = FirstNonZero(run.bytes);
    // Both numbers are in bytes: 0.5 * 176400 = 88200, and 441 stereo samples of 4 bytes make the
    // 10 ms.
    EXPECT_NEAR(static_cast<double>(first), 88200.0, 4 * 441.0);  // 0.5 s, within 10 ms
}

TEST(AudioStream, AHoleInTheSoundsTimesIsSilenceWithoutRepeatedSeeks) {
    auto reader = OpenFixture("gap.mkv");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    SoundRun run = ReadFrames(stream.Get(), 25, 0, 200, false);  // 8 s
    auto loud = [&](double from, double to) {                    // whether any sample in [from, to) s is not zero
        // Seconds are turned into whole samples before the multiplication by 4, so the scan starts
        // on a stereo sample. The latest range used, up to 7.9 s, ends near byte 1393560, inside
        // the 1411200 bytes read.
        for (std::size_t i = static_cast<std::size_t>(from * 44100) * 4; i < static_cast<std::size_t>(to * 44100) * 4;
             ++i)
            if (run.bytes[i]) return true;
        return false;
    };
    // The ranges stop 20 ms short of the hole's edges at 1 s and 6 s, so the test does not depend
    // on the exact sample where sound stops or resumes.
    EXPECT_TRUE(loud(0.0, 0.98));
    EXPECT_FALSE(loud(1.02, 5.98));
    EXPECT_TRUE(loud(6.02, 7.9));
    // The hole has to be filled while reading on; a stream that seeks whenever times jump would
    // raise this counter.
    EXPECT_EQ(Count(reader.Get(), 0, L"Seeks"), 0);
}

TEST(AudioStream, MonoAt48kHzComesOutStereoAt44100) {
    auto reader = OpenFixture("mono48.wav");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    SoundRun run = ReadFrames(stream.Get(), 25, 0, 55, false);  // 2.2 s
    const auto* s = reinterpret_cast<const std::int16_t*>(run.bytes.data());
    std::size_t samples = run.bytes.size() / 4;
    std::size_t last = 0, crossings = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        // Left and right alternate, so sample i is the pair at 2 * i and 2 * i + 1; a mono source
        // must give equal halves.
        EXPECT_EQ(s[2 * i], s[2 * i + 1]) << i;
        if (s[2 * i] != 0) last = i;
        // Counts sign changes between 0.1 s and 1.9 s, away from the sound's start and end. A 1
        // kHz tone changes sign 2000 times a second, so 1.8 s gives 3600; a wrong resampling ratio
        // would change the count.
        if (i > 4410 && i < 44100 * 19 / 10 && (s[2 * i - 2] < 0) != (s[2 * i] < 0)) ++crossings;
    }
    EXPECT_NEAR(static_cast<double>(last), 88200.0, 441.0);            // 2 s of sound at 44100 Hz
    EXPECT_NEAR(static_cast<double>(crossings), 3600.0, 3600 * 0.02);  // 1 kHz kept
}

TEST(AudioStream, ReadingAgainGivesTheSameFrameAndHeldSamplesStayIntact) {
    auto reader = OpenFixture("noise.wav");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    // Three frames of 7056 bytes place the stream at frame 3 of 25 fps.
    ASSERT_EQ(stream->SetFrameBytes(7056, 7056 * 3), S_OK);
    CMoxComPtr<IMoxDecodedSample> a, b;
    ASSERT_EQ(stream->ReadSample(a.Out()), S_OK);
    std::vector<std::uint8_t> first(a->GetData(), a->GetData() + a->GetByteCount());
    ASSERT_EQ(stream->Skip(1, nullptr), S_OK);
    ASSERT_EQ(stream->ReadSample(b.Out()), S_OK);
    EXPECT_NE(a.Get(), b.Get());  // a is still held: not refilled
    EXPECT_EQ(std::vector<std::uint8_t>(a->GetData(), a->GetData() + 7056), first);
    // Goes back from frame 4 to frame 3, whose bytes must match the first read although another
    // frame was read in between.
    ASSERT_EQ(stream->Skip(-1, nullptr), S_OK);
    b.Reset();
    ASSERT_EQ(stream->ReadSample(b.Out()), S_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(b->GetData(), b->GetData() + 7056), first);
    std::int64_t start = 0, duration = 0;
    b->GetTime(&start, &duration);
    EXPECT_EQ(start, 1200000);  // frame 3 at 25 fps
    EXPECT_EQ(duration, 400000);
}

TEST(AudioStream, ADisabledStreamHandsOutSilenceWithoutDecoding) {
    auto reader = OpenFixture("noise.wav");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    // The stream is disabled before its first read, so the counters below show that neither a
    // packet was read nor a frame decoded for it.
    reader->EnableStream(MoxStreamType::kStreamType_Audio, 0);
    stream->SetFrameBytes(7056, 0);
    CMoxComPtr<IMoxDecodedSample> sample;
    ASSERT_EQ(stream->ReadSample(sample.Out()), S_OK);
    std::int32_t flags = 0;
    sample->GetFlags(&flags);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(FirstNonZero(std::vector<std::uint8_t>(sample->GetData(), sample->GetData() + 7056)), 7056u);
    EXPECT_EQ(Count(reader.Get(), 0, L"Decoded"), 0);
    EXPECT_EQ(Count(reader.Get(), 0, L"Packets"), 0);
}

TEST(AudioStream, RefusesBadArguments) {
    auto reader = OpenFixture("noise.wav");
    auto stream = OpenStream(reader.Get(), MoxStreamType::kStreamType_Audio);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->SetFrameBytes(-4, -1), E_INVALIDARG);
    EXPECT_EQ(stream->ReadSample(nullptr), E_POINTER);
    // An audio stream hands out samples only; the picture call is refused as not implemented, even
    // with a null target.
    EXPECT_EQ(stream->ReadFrame(nullptr), E_NOTIMPL);
    // The offset is 100 s into the sound, at 176400 bytes a second.
    stream->SetFrameBytes(4000, 176400 * 100);  // past the end: silence, not a failure
    CMoxComPtr<IMoxDecodedSample> sample;
    ASSERT_EQ(stream->ReadSample(sample.Out()), S_OK);
    EXPECT_EQ(FirstNonZero(std::vector<std::uint8_t>(sample->GetData(), sample->GetData() + 4000)), 4000u);
}

}  // namespace
