// The sound of a timeline cut from many clips is sample-continuous: sample n of the
// timeline comes from the clip whose frames hold it (frames split the sound at the byte
// offsets every audio render and host uses), no gap and no sample repeated, also when each
// clip is wrapped in a plain timeline of its own and at 30000/1001 frames a second, where
// a cut falls between samples.
#include <gtest/gtest.h>
#include <mutex>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

using namespace rendertest;

namespace {
constexpr std::int32_t kBytesPerSecond = 176400;

// A clip whose sound counts its own samples (left) and names itself (right), read as a
// source's audio stream reads: a seek goes to the frame's byte offset at the clip's rate,
// each frame hands out as many bytes as the frame it is given holds, and advancing moves
// on by that many bytes per frame.
class CCountingAudio : public CMoxAudioRenderBase {
public:
    CCountingAudio(IUnknown* outer, std::int16_t number) : CMoxAudioRenderBase(outer), m_nNumber(number) {}
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_nPosition = frame;
        m_nOffset = MoxAudioBytes::FrameOffset(frame, kBytesPerSecond, moxshared::ReadFps(GetOwnerProperties().Get()));
        if (reached) *reached = frame;
        return S_OK;
    }
    HRESULT Prepare(IMoxFrame* target) override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_nBytes = target ? target->GetByteCount() : 0;
        return S_OK;
    }
    HRESULT Render(IMoxFrame* target) override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto* samples = reinterpret_cast<std::int16_t*>(target->GetData());
        for (std::uint32_t i = 0; i < m_nBytes / 4; ++i) {
            samples[2 * i] = static_cast<std::int16_t>((m_nOffset / 4 + i) & 0x7FFF);
            samples[2 * i + 1] = m_nNumber;
        }
        return S_OK;
    }
    HRESULT Advance(std::int32_t count, std::int32_t* done) override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_nPosition += count;
        m_nOffset += static_cast<std::int64_t>(count) * m_nBytes;
        if (done) *done = count;
        return S_OK;
    }
    std::int32_t GetPosition() override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_nPosition;
    }
    HRESULT Close() override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return CMoxAudioRenderBase::Close();
    }

private:
    std::recursive_mutex m_lock;
    const std::int16_t m_nNumber;
    std::int64_t m_nOffset = 0;
    std::uint32_t m_nBytes = 0;
};

class CCountingClip : public CColourClip {
public:
    explicit CCountingClip(std::int16_t number) : CColourClip(0xFF000000u, 0), m_nNumber(number) {}

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override {
        if (kind == RenderKind::kAudio) return NewRender<CCountingAudio>(GetOwner(), out, m_nNumber);
        return CColourClip::CreateRender(kind, out);
    }

private:
    const std::int16_t m_nNumber;
};

struct Cuts {
    Cuts(MoxRational rate, int count, std::int32_t length, bool wrapped) : rate(rate), length(length) {
        top.props()->SetRational(MoxKey::Render::kRender_Framerate, rate);
        for (int i = 0; i < count; ++i) {
            clips.push_back(Make<CCountingClip>(static_cast<std::int16_t>(i + 1)));
            IMoxProperties* placed = clips.back().props();
            IMoxTimelineBase* joining = clips.back().timeline.Get();
            if (wrapped) {
                wrappers.push_back(MakePlain());
                wrappers.back().props()->SetRational(MoxKey::Render::kRender_Framerate, rate);
                clips.back().props()->SetRational(MoxKey::Render::kRender_Framerate, rate);
                Place(clips.back().props(), 1, 0, length);
                wrappers.back()->AppendClip(joining);
                placed = wrappers.back().props();
                joining = wrappers.back().timeline.Get();
            } else {
                placed->SetRational(MoxKey::Render::kRender_Framerate, rate);
            }
            Place(placed, 1, i * length, length);
            top->AppendClip(joining);
        }
        frames = count * length;
    }
    // The whole timeline's sound, frame after frame, each frame the size a host gives it.
    std::vector<std::int16_t> Play() {
        const double fps = MoxFps(rate);
        CMoxComPtr<IMoxRender> render = AudioOf(top.timeline.Get());
        std::vector<std::int16_t> sound;
        EXPECT_EQ(render->Seek(0, nullptr), S_OK);
        for (std::int32_t f = 0; f < frames; ++f) {
            CMoxComPtr<IMoxFrame> target = NewAudioFrame(MoxAudioBytes::FrameBytes(f, kBytesPerSecond, fps));
            EXPECT_EQ(render->Prepare(target.Get()), S_OK);
            EXPECT_EQ(render->Render(target.Get()), S_OK);
            const auto* data = reinterpret_cast<const std::int16_t*>(target->GetData());
            sound.insert(sound.end(), data, data + target->GetByteCount() / 2);
            render->Advance(1, nullptr);
        }
        render->Close();
        return sound;
    }
    MoxRational rate;
    std::int32_t length;
    std::int32_t frames = 0;
    Held<CMoxTimelineBase> top = MakePlain();
    std::vector<Held<CMoxTimelineBase>> wrappers;
    std::vector<Held<CCountingClip>> clips;
};
}  // namespace

TEST(AudioCuts, EverySampleComesOnceFromTheClipWhoseFramesHoldIt) {
    struct Case {
        const char* name;
        MoxRational rate;
        std::int32_t length;
        bool wrapped;
    } cases[] = {
        {"30 fps, 6-frame clips", {30, 1}, 6, false},
        {"30 fps, wrapped", {30, 1}, 6, true},
        {"30000/1001, 6-frame clips", {30000, 1001}, 6, false},
        {"30000/1001, wrapped", {30000, 1001}, 6, true},
        {"30000/1001, wrapped 1-frame clips", {30000, 1001}, 1, true},
        {"30000/1001, wrapped 7-frame clips", {30000, 1001}, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cuts cuts(c.rate, 40, c.length, c.wrapped);
        const std::vector<std::int16_t> sound = cuts.Play();
        const double fps = MoxFps(c.rate);
        ASSERT_EQ(static_cast<std::int64_t>(sound.size()) * 2,
                  MoxAudioBytes::FrameOffset(cuts.frames, kBytesPerSecond, fps));
        int wrong = 0;
        std::int32_t frame = 0;
        for (std::int64_t n = 0; n < static_cast<std::int64_t>(sound.size() / 2); ++n) {
            while (MoxAudioBytes::FrameOffset(frame + 1, kBytesPerSecond, fps) <= 4 * n) ++frame;
            const std::int32_t clip = frame / c.length;
            const std::int64_t first = MoxAudioBytes::FrameOffset(std::int64_t{clip} * c.length, kBytesPerSecond, fps);
            const bool right = sound[2 * n + 1] == clip + 1 && sound[2 * n] == ((n - first / 4) & 0x7FFF);
            if (!right && wrong++ < 3)
                ADD_FAILURE() << "sample " << n << " (frame " << frame << "): clip " << sound[2 * n + 1] << " sample "
                              << sound[2 * n] << ", expected clip " << clip + 1 << " sample " << (n - first / 4);
        }
        EXPECT_EQ(wrong, 0);
    }
}
