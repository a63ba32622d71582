// The host timeline of the rate and mixing tests: top plain timeline, one wrapping plain
// clip per source, frames rendered through the top timeline's renders.
#include "MixHost.h"

namespace mixtest {
namespace {

namespace R = MoxKey::Render;
constexpr std::int32_t kWidth = 64, kHeight = 16;

// The ASSERT macros return from this helper alone: after a failure the remaining properties stay
// unset and the caller carries on, with the test marked as failed.
void SetFormat(IMoxProperties* p, const MoxRational& rate) {
    ASSERT_EQ(p->SetSize(R::kRender_Size, MoxSize{kWidth, kHeight}), S_OK);
    ASSERT_EQ(p->SetRational(R::kRender_Framerate, rate), S_OK);
    ASSERT_EQ(p->SetInt(R::kRender_SampleRate, 44100), S_OK);
    ASSERT_EQ(p->SetInt(R::kRender_Channels, 2), S_OK);
    ASSERT_EQ(p->SetInt(R::kRender_BitsPerSample, 16), S_OK);
}

}  // namespace

HostTimeline::HostTimeline(MoxRational r) : top(NewPlainTimeline()), rate(r) {
    props = PropsOf(top.Get());
    SetFormat(props.Get(), rate);
}

// The order matters: the trim goes in before AppendClip, while the source still counts in the
// file's own frames, and the range is read back afterwards, when it counts at the host's rate.
Placed HostTimeline::Add(const std::string& fixture, std::int32_t position, std::int32_t level, MoxRange trim) {
    Placed placed;
    placed.source = NewSource();
    placed.sourceProps = PropsOf(placed.source.Get());
    EXPECT_EQ(SetPath(placed.source.Get(), Wide(Fixture(fixture))), S_OK) << fixture;
    // The default trim {0, -1} ends before it starts, so the source keeps its full range.
    if (trim.end >= trim.start) {
        EXPECT_EQ(placed.sourceProps->SetRange(R::kRender_RangFrameNumber, trim), S_OK) << fixture;
    }
    placed.clip = NewPlainTimeline();
    placed.clipProps = PropsOf(placed.clip.Get());
    SetFormat(placed.clipProps.Get(), rate);
    EXPECT_EQ(placed.clip->AppendClip(placed.source.Get()), S_OK);
    const MoxRange range = GetRange(placed.sourceProps.Get(), R::kRender_RangFrameNumber);
    // Both ends are inclusive. Pictures 24 to 47 of a 24000/1001 file become frames 26 to 50 at 25
    // fps, so the clip gets 0 to 24, which is 25 frames.
    EXPECT_EQ(placed.clipProps->SetRange(R::kRender_RangFrameNumber, MoxRange{0, range.end - range.start}), S_OK);
    EXPECT_EQ(placed.clipProps->SetInt(MoxKey::Base::kLevel, level), S_OK);
    EXPECT_EQ(placed.clipProps->SetInt(R::kRender_Position, position), S_OK);
    EXPECT_EQ(top->AppendClip(placed.clip.Get()), S_OK);
    return placed;
}

void HostTimeline::Cover(std::int32_t frames) {
    EXPECT_EQ(props->SetRange(R::kRender_RangFrameNumber, MoxRange{0, frames - 1}), S_OK);
}

std::vector<std::vector<std::uint8_t>> HostTimeline::Pictures(std::int32_t frames) {
    std::vector<std::vector<std::uint8_t>> out;
    CMoxComPtr<IMoxRender> video = RendersOf(top.Get()).video;
    EXPECT_EQ(video->Seek(0, nullptr), S_OK);
    for (std::int32_t n = 0; n < frames; ++n) {
        CMoxComPtr<IMoxFrame> frame = NewVideoFrame(kWidth, kHeight);
        video->Prepare(frame.Get());
        EXPECT_EQ(video->Render(frame.Get()), S_OK) << n;
        out.push_back(Pixels(frame.Get()));
        // No step follows the last frame, so the render is not moved past the frames asked for.
        if (n + 1 < frames) video->Advance(1, nullptr);
    }
    video->Close();
    return out;
}

std::vector<std::int16_t> HostTimeline::Sound(std::int32_t frames, std::uint32_t buffer) {
    std::vector<std::int16_t> out;
    CMoxComPtr<IMoxRender> audio = RendersOf(top.Get()).audio;
    EXPECT_EQ(audio->Seek(0, nullptr), S_OK);
    for (std::int32_t n = 0; n < frames; ++n) {
        CMoxComPtr<IMoxFrame> frame = NewAudioFrame(buffer);
        EXPECT_EQ(audio->Prepare(frame.Get()), S_OK) << n;
        audio->Render(frame.Get());
        const std::vector<std::uint8_t> bytes = Bytes(frame.Get());
        const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
        // Two bytes make one sample, left and right interleaved: 7056 bytes add 3528 values, or
        // 1764 stereo pairs.
        out.insert(out.end(), samples, samples + bytes.size() / 2);
        if (n + 1 < frames) audio->Advance(1, nullptr);
    }
    audio->Close();
    return out;
}

// Samples the green byte of row 8 at the fourth pixel of each 8-pixel stripe, so the picture must
// be tightly packed and 64 pixels wide. Bright stripes 1, 2, 3 and 4 give 2 + 4 + 8 + 16 = 30.
std::int32_t NumberOf(const std::vector<std::uint8_t>& bgra) {
    std::int32_t number = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (bgra[(8 * kWidth + 8 * bit + 3) * 4 + 1] > 128) number |= 1 << bit;
    return number;
}

}  // namespace mixtest
