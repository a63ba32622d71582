// Overlapping sound is mixed: each audible clip renders into a frame of its own and the
// platform's post-processor sums them wider than 16 bits, saturating once, with each
// clip's kRender_AudioGain; one clip at gain 1 comes out exactly as it went in.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"

using namespace rendertest;
namespace R = MoxKey::Render;

namespace {

constexpr std::int32_t kFrameBytes = 7056;  // 25 fps

/// Tone clips on one plain timeline, all covering frames 0 to 9.
struct Mix {
    explicit Mix(std::vector<std::int16_t> amplitudes) {
        for (std::size_t i = 0; i < amplitudes.size(); ++i) {
            clips.push_back(Make<CColourClip>(0xFF000000u, amplitudes[i]));
            Place(clips.back().props(), static_cast<std::int32_t>(i + 1), 0, 10);
            timeline->AppendClip(clips.back().timeline.Get());
        }
    }
    /// The samples of frame f (a seek, then one frame).
    std::vector<std::int16_t> Frame(std::int32_t f) {
        CMoxComPtr<IMoxRender> render = AudioOf(timeline.timeline.Get());
        CMoxComPtr<IMoxFrame> target = NewAudioFrame(kFrameBytes);
        EXPECT_EQ(render->Seek(f, nullptr), S_OK);
        EXPECT_EQ(render->Prepare(target.Get()), S_OK);
        EXPECT_EQ(render->Render(target.Get()), S_OK);
        std::vector<std::int16_t> samples(target->GetByteCount() / 2);
        std::memcpy(samples.data(), target->GetData(), samples.size() * 2);
        return samples;
    }
    Held<CMoxTimelineBase> timeline = MakePlain();
    std::vector<Held<CColourClip>> clips;
};

// The sound one tone clip of that amplitude writes at frame f, scaled and saturated.
std::int16_t Expected(const std::vector<std::pair<std::int16_t, double>>& parts, std::int32_t f, std::size_t i) {
    const std::int64_t n = static_cast<std::int64_t>(f) * kFrameBytes / 4 + static_cast<std::int64_t>(i / 2);
    std::int64_t sum = 0;
    for (const auto& [amplitude, gain] : parts)
        sum += static_cast<std::int64_t>(std::nearbyint(ToneSample(amplitude, n) * gain));
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(sum, INT16_MIN, INT16_MAX));
}

void ExpectSound(const std::vector<std::int16_t>& got, const std::vector<std::pair<std::int16_t, double>>& parts,
                 std::int32_t f) {
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kFrameBytes / 2));
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], Expected(parts, f, i)) << "sample " << i;
}

TEST(Mix, OneClipComesOutExactlyAsItWentIn) {
    Mix mix({12345});
    ExpectSound(mix.Frame(3), {{12345, 1.0}}, 3);
}

// Each row: the clips' amplitudes and gains (unset when negative), and the frame.
TEST(Mix, ClipsAreSummedWithTheirGains) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::int16_t, double>> clips;
    } rows[] = {
        {"two tones", {{1000, -1}, {3000, -1}}},
        {"a muted clip", {{1000, 0.0}, {3000, -1}}},
        {"half and double", {{8000, 0.5}, {3000, 2.0}}},
        {"one clip at a gain", {{10000, 0.25}}},
        {"four clips", {{1000, -1}, {2000, 1.5}, {3000, 0.0}, {4000, -1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::int16_t> amplitudes;
        std::vector<std::pair<std::int16_t, double>> parts;
        for (const auto& [amplitude, gain] : row.clips) {
            amplitudes.push_back(amplitude);
            parts.emplace_back(amplitude, gain < 0 ? 1.0 : gain);
        }
        Mix mix(amplitudes);
        for (std::size_t i = 0; i < row.clips.size(); ++i) {
            if (row.clips[i].second >= 0) {
                ASSERT_EQ(mix.clips[i].props()->SetDouble(R::kRender_AudioGain, row.clips[i].second), S_OK);
            }
        }
        ExpectSound(mix.Frame(2), parts, 2);
        ExpectSound(mix.Frame(7), parts, 7);  // and again after a seek: the sum starts anew
    }
}

// Two full-scale tones of the same phase saturate at the 16-bit limits instead of wrapping.
TEST(Mix, FullScaleClipsSaturateOnce) {
    Mix mix({32767, 32767, -32767});
    const std::vector<std::int16_t> samples = mix.Frame(0);
    ExpectSound(samples, {{32767, 1.0}, {32767, 1.0}, {-32767, 1.0}}, 0);  // the sum is taken first: 32767 x sin
    Mix loud({32767, 32767});
    const std::vector<std::int16_t> both = loud.Frame(0);
    std::int16_t peak = 0, trough = 0;
    for (const std::int16_t s : both) peak = std::max(peak, s), trough = std::min(trough, s);
    EXPECT_EQ(peak, INT16_MAX);
    EXPECT_EQ(trough, INT16_MIN);
    ExpectSound(both, {{32767, 1.0}, {32767, 1.0}}, 0);
}

// Hidden clips and clips whose sound is disabled are not part of the mix.
TEST(Mix, HiddenAndDisabledClipsAreLeftOut) {
    for (const wchar_t* key : {R::kRender_Hidden, R::kRender_Hidden_Audio}) {
        Mix mix({1000, 3000});
        mix.clips[1].props()->SetInt(key, 1);
        ExpectSound(mix.Frame(1), {{1000, 1.0}}, 1);
    }
    Mix mix({1000, 3000});
    mix.clips[0].props()->SetInt(R::kRender_AudioEnable, 0);
    ExpectSound(mix.Frame(1), {{3000, 1.0}}, 1);
}

// A gain that is negative, NaN, infinite or not a number is refused with a log line, and
// the one set before stays.
TEST(Mix, BadGainsAreRefused) {
    Mix mix({1000});
    IMoxProperties* props = mix.clips[0].props();
    ASSERT_EQ(props->SetDouble(R::kRender_AudioGain, 0.5), S_OK);
    EXPECT_EQ(props->SetDouble(R::kRender_AudioGain, -0.5), E_INVALIDARG);
    EXPECT_EQ(props->SetDouble(R::kRender_AudioGain, std::nan("")), E_INVALIDARG);
    EXPECT_EQ(props->SetDouble(R::kRender_AudioGain, INFINITY), E_INVALIDARG);
    std::vector<std::wstring> lines;
    MoxSetLogSink([](void* to, std::int32_t, const wchar_t* text, const wchar_t*,
                     std::int32_t) { static_cast<std::vector<std::wstring>*>(to)->push_back(text); },
                  &lines);
    EXPECT_EQ(props->SetString(R::kRender_AudioGain, L"loud"), E_INVALIDARG);
    MoxSetLogSink(nullptr, nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), L"Invalid audio gain: loud (a number of at least 0)");
    double gain = 0;
    ASSERT_EQ(props->GetDouble(R::kRender_AudioGain, &gain), S_OK);
    EXPECT_EQ(gain, 0.5);
    ExpectSound(mix.Frame(0), {{1000, 0.5}}, 0);
}

}  // namespace
