// Sound peaks against peaks computed from ffmpeg's decode of the same file to 44.1 kHz
// stereo signed 16-bit, time ranges, and the counts and files that are refused.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "PreviewTestUtil.h"
#include "mox/MoxResults.h"

using namespace previewtest;

namespace {

std::vector<std::int16_t> Samples(const std::string& rawFile) {
    std::vector<std::uint8_t> bytes = ReadBytes(Fixture(rawFile));
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

/// Channel c's min and max over stereo samples [from, to) (clamped to what there is).
MoxPeak Reference(const std::vector<std::int16_t>& s, int c, std::int64_t from, std::int64_t to) {
    MoxPeak p{32767, -32768};
    const auto n = static_cast<std::int64_t>(s.size() / 2);
    for (std::int64_t i = std::max<std::int64_t>(0, from); i < std::min(to, n); ++i) {
        p.min = std::min(p.min, s[static_cast<std::size_t>(2 * i + c)]);
        p.max = std::max(p.max, s[static_cast<std::size_t>(2 * i + c)]);
    }
    return p;
}

/// Every bucket's peaks lie between ffmpeg's over the bucket narrowed by one sample at
/// each edge and over it widened by one: equal within one sample per bucket edge.
void ExpectMatchesFfmpeg(const std::vector<MoxPeak>& peaks, std::int32_t buckets, std::int64_t first, std::int64_t n,
                         const std::vector<std::int16_t>& ref) {
    for (int c = 0; c < 2; ++c)
        for (std::int32_t b = 0; b < buckets; ++b) {
            const std::int64_t from = first + b * n / buckets, to = first + (b + 1) * n / buckets;
            const MoxPeak wide = Reference(ref, c, from - 1, to + 1), narrow = Reference(ref, c, from + 1, to - 1);
            const MoxPeak& got =
                peaks[static_cast<std::size_t>(c) * static_cast<std::size_t>(buckets) + static_cast<std::size_t>(b)];
            ASSERT_GE(got.min, wide.min) << "channel " << c << " bucket " << b;
            ASSERT_LE(got.min, narrow.min) << "channel " << c << " bucket " << b;
            ASSERT_LE(got.max, wide.max) << "channel " << c << " bucket " << b;
            ASSERT_GE(got.max, narrow.max) << "channel " << c << " bucket " << b;
        }
}

struct PeakCase {
    const char* file;
    std::int32_t buckets;
};

TEST(Peaks, WholeSoundEqualsFfmpegsDecode) {
    const PeakCase cases[] = {
        {"noise.m4a", 1}, {"noise.m4a", 37}, {"noise.m4a", 1000}, {"mono48.wav", 441}, {"mono48.wav", 44100}};
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + std::to_string(c.buckets));
        CMoxComPtr<IMoxPreview> preview = OpenFixture(c.file);
        MoxPreviewInfo info{};
        ASSERT_EQ(preview->GetInfo(&info), S_OK);
        std::vector<MoxPeak> peaks(2 * static_cast<std::size_t>(c.buckets));
        ASSERT_EQ(preview->GetPeaks(0, -1, c.buckets, peaks.data()), S_OK) << LastError(preview.Get());
        const std::int64_t n = (info.audioDuration * 176400 + 5000000) / 10000000 / 4;
        ExpectMatchesFfmpeg(peaks, c.buckets, 0, n, Samples(std::string(c.file) + ".raw"));
    }
}

TEST(Peaks, ATimeRangeCoversItsOwnSamples) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("noise.m4a");
    std::vector<MoxPeak> peaks(2 * 50);
    // 1.0 s .. 2.5 s: samples 44100 .. 110250.
    ASSERT_EQ(preview->GetPeaks(10000000, 25000000, 50, peaks.data()), S_OK) << LastError(preview.Get());
    ExpectMatchesFfmpeg(peaks, 50, 44100, 110250 - 44100, Samples("noise.m4a.raw"));
}

TEST(Peaks, SoundThatStartsLateIsSilenceUntilItStarts) {
    // 2 s of picture; the tone's samples start at 0.5 s and last 1 s.
    CMoxComPtr<IMoxPreview> preview = OpenFixture("late.mkv");
    MoxPreviewInfo info{};
    ASSERT_EQ(preview->GetInfo(&info), S_OK);
    EXPECT_EQ(info.audioDuration, 20000000);  // the container's end
    std::vector<MoxPeak> peaks(2 * 4);
    ASSERT_EQ(preview->GetPeaks(0, -1, 4, peaks.data()), S_OK) << LastError(preview.Get());
    for (int c = 0; c < 2; ++c) {
        for (int b : {0, 3}) {
            EXPECT_EQ(peaks[c * 4 + b].min, 0) << c << " " << b;
            EXPECT_EQ(peaks[c * 4 + b].max, 0) << c << " " << b;
        }
    }
    // Buckets 1 and 2 are the tone's two halves, as ffmpeg decodes it.
    std::vector<MoxPeak> tone(peaks.begin() + 1, peaks.begin() + 3);
    tone.insert(tone.end(), peaks.begin() + 5, peaks.begin() + 7);
    ExpectMatchesFfmpeg(tone, 2, 0, 44100, Samples("late.mkv.raw"));
}

TEST(Peaks, BadCountsAndRangesAreRefusedWithAMessage) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("mono48.wav");  // 44100 samples
    std::vector<MoxPeak> peaks(4, MoxPeak{7, 7});
    const std::int32_t counts[] = {0, -1, -2147483647 - 1, 44101, 2147483647};
    for (std::int32_t n : counts) {
        SCOPED_TRACE(n);
        EXPECT_EQ(preview->GetPeaks(0, -1, n, peaks.data()), E_INVALIDARG);
        EXPECT_NE(LastError(preview.Get()).find("buckets"), std::string::npos);
        EXPECT_EQ(peaks[0].min, 7);  // nothing written
    }
    EXPECT_EQ(preview->GetPeaks(-1, -1, 1, peaks.data()), E_INVALIDARG);
    EXPECT_EQ(preview->GetPeaks(5000000, 5000000, 1, peaks.data()), E_INVALIDARG);
    EXPECT_EQ(preview->GetPeaks(20000000, -1, 1, peaks.data()), E_INVALIDARG);  // after the end
    EXPECT_EQ(preview->GetPeaks(0, -1, 1, nullptr), E_POINTER);
}

TEST(Peaks, AFileWithoutSoundIsRefused) {
    CMoxComPtr<IMoxPreview> preview = OpenFixture("gop.mp4");
    MoxPeak peaks[2] = {};
    EXPECT_EQ(preview->GetPeaks(0, -1, 1, peaks), MOX_E_MEDIA);
    EXPECT_NE(LastError(preview.Get()).find("no sound stream"), std::string::npos);
}

}  // namespace
