// A clip that cannot be rendered does not fail in silence: every composing level renders
// the rest of its children, shows its own fill (black, silence) in the failed clip's place
// and returns the first failure; every level names the failed clip on its own timeline
// (Render.kRender_FailedClip*), taken from a failed source or copied from a failed level.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

using namespace rendertest;
namespace R = MoxKey::Render;

namespace {
constexpr std::uint32_t kBlack = 0xFF000000u, kLower = 0xFF2040C0u, kFailing = 0xFFC08020u, kBeside = 0xFF30A050u;
constexpr std::int16_t kLowerTone = 1000, kFailingTone = 3000;
constexpr std::int32_t kFrameBytes = 7056;  // 25 fps

// As a source render does: a frame that cannot be read is named on the clip's timeline
// (reason and frame), and the render fails, here after it has drawn (or sounded), so that
// its parent must not show what it left.
void NoteRead(CMoxRenderBase* render, bool failed, std::int32_t frame) {
    CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(static_cast<IMoxRender*>(render));
    props->SetString(MoxKey::Source::kSource_LastReadError, failed ? L"cannot read: broken packet" : L"");
    props->SetInt(MoxKey::Source::kSource_LastReadFrame, failed ? frame : -1);
}

class CUnreadableVideo : public CColourVideoRender {
public:
    CUnreadableVideo(IUnknown* outer, std::uint32_t colour, std::set<std::int32_t> failing)
        : CColourVideoRender(outer, colour), m_failing(std::move(failing)) {}
    HRESULT Render(IMoxFrame* target) override {
        const HRESULT hr = CColourVideoRender::Render(target);
        const bool failed = m_failing.count(GetPosition()) != 0;
        NoteRead(this, failed, GetPosition());
        return failed ? E_FAIL : hr;
    }

private:
    const std::set<std::int32_t> m_failing;
};

class CUnreadableAudio : public CToneAudioRender {
public:
    CUnreadableAudio(IUnknown* outer, std::int16_t amplitude, std::set<std::int32_t> failing)
        : CToneAudioRender(outer, amplitude), m_failing(std::move(failing)) {}
    HRESULT Render(IMoxFrame* target) override {
        const HRESULT hr = CToneAudioRender::Render(target);
        const bool failed = m_failing.count(GetPosition()) != 0;
        NoteRead(this, failed, GetPosition());
        return failed ? E_FAIL : hr;
    }

private:
    const std::set<std::int32_t> m_failing;
};

class CUnreadableClip : public CColourClip {
public:
    CUnreadableClip(std::uint32_t colour, std::int16_t amplitude, std::set<std::int32_t> failing)
        : CColourClip(colour, amplitude), m_colour(colour), m_amplitude(amplitude), m_failing(std::move(failing)) {}
    HRESULT Init() override {
        const HRESULT hr = CColourClip::Init();
        SetString(MoxKey::Base::kStrFileFullPath, L"/media/broken clip.mp4");
        return hr;
    }
    GUID Id() {
        GUID id{};
        GetId(&id);
        return id;
    }

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override {
        if (kind == RenderKind::kVideo) return NewRender<CUnreadableVideo>(GetOwner(), out, m_colour, m_failing);
        return NewRender<CUnreadableAudio>(GetOwner(), out, m_amplitude, m_failing);
    }

private:
    const std::uint32_t m_colour;
    const std::int16_t m_amplitude;
    const std::set<std::int32_t> m_failing;
};

struct Named {
    GUID id{};
    std::wstring path, reason;
    std::int32_t frame = -1;
};

Named NamedOn(IMoxProperties* props) {
    Named named;
    props->GetGuid(R::kRender_FailedClipId, &named.id);
    wchar_t text[256] = {};
    props->GetString(R::kRender_FailedClipPath, text, 256);
    named.path = text;
    std::memset(text, 0, sizeof(text));
    props->GetString(R::kRender_FailedClipReason, text, 256);
    named.reason = text;
    props->GetInt(R::kRender_FailedClipFrame, &named.frame);
    return named;
}

void ExpectNamed(IMoxProperties* props, const GUID& id, const std::wstring& path, const std::wstring& reason,
                 std::int32_t frame) {
    const Named named = NamedOn(props);
    EXPECT_TRUE(IsEqualGUID(named.id, id));
    EXPECT_EQ(named.path, path);
    EXPECT_EQ(named.reason, reason);
    EXPECT_EQ(named.frame, frame);
}

// A lower clip over the whole picture on level 1, and over the right half on level 2
// the unreadable clip (x from 32): itself (depth 1), or in the right half of a plain
// timeline over the top's right half (x from 48, depth 2), beside a readable clip over
// the wrapper's left half (x 32 to 47).
struct Cut {
    explicit Cut(bool wrapped) {
        Place(lower.props(), 1, 0, 10);
        Place(failing.props(), 2, wrapped ? 0 : 2, 6);
        top->AppendClip(lower.timeline.Get());
        failing.props()->SetRectF(R::kRender_Region, MoxRectF{0.5f, 0, 0.5f, 1});
        wrapper.props()->SetRectF(R::kRender_Region, MoxRectF{0.5f, 0, 0.5f, 1});
        if (!wrapped) {
            top->AppendClip(failing.timeline.Get());
            return;
        }
        Place(wrapper.props(), 2, 2, 6);
        Place(beside.props(), 1, 0, 6);
        beside.props()->SetRectF(R::kRender_Region, MoxRectF{0, 0, 0.5f, 1});
        failing.props()->SetInt(MoxKey::Base::kLevel, 2);
        wrapper->AppendClip(failing.timeline.Get());
        wrapper->AppendClip(beside.timeline.Get());
        top->AppendClip(wrapper.timeline.Get());
    }
    Held<CMoxTimelineBase> top = MakePlain();
    Held<CMoxTimelineBase> wrapper = MakePlain();
    Held<CColourClip> lower = Make<CColourClip>(kLower, kLowerTone);
    Held<CColourClip> beside = Make<CColourClip>(kBeside, std::int16_t{0});
    // Unreadable at its own frames 1 and 3: the top's frames 3 and 5.
    Held<CUnreadableClip> failing = Make<CUnreadableClip>(kFailing, kFailingTone, std::set<std::int32_t>{1, 3});
};
}  // namespace

TEST(Failure, AFailedClipShowsItsLevelsFillAndIsNamedAtEveryLevel) {
    for (bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "depth 2" : "depth 1");
        Cut cut(wrapped);
        CMoxComPtr<IMoxRender> render = VideoOf(cut.top.timeline.Get());
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
        ASSERT_EQ(render->Seek(2, nullptr), S_OK);
        for (std::int32_t f = 2; f < 7; ++f) {
            SCOPED_TRACE(f);
            ASSERT_EQ(render->Prepare(target.Get()), S_OK);
            const bool fails = f == 3 || f == 5;
            EXPECT_EQ(render->Render(target.Get()), fails ? E_FAIL : S_OK);
            GUID none{};
            // Nothing is written before the first failure: the key is absent until then.
            if (f == 2) {
                EXPECT_EQ(cut.top.props()->GetGuid(R::kRender_FailedClipId, &none), MOX_E_NOTFOUND);
            }
            EXPECT_EQ(PixelAt(target.Get(), 10, 10), kLower);  // the rest of the frame is rendered
            // In the failed clip's place its level's fill: never its own picture drawn
            // before it failed, nor the frame before's.
            EXPECT_EQ(PixelAt(target.Get(), 54, 10), fails ? kBlack : kFailing);
            if (wrapped) {
                EXPECT_EQ(PixelAt(target.Get(), 38, 10), kBeside);  // the wrapper's other clip
            }
            const std::vector<IMoxProperties*> levels = wrapped ? std::vector<IMoxProperties*>{cut.top.props(),
                                                                                               cut.wrapper.props()}
                                                                : std::vector<IMoxProperties*>{cut.top.props()};
            for (IMoxProperties* level : levels) {
                if (fails)
                    ExpectNamed(level, cut.failing->Id(), L"/media/broken clip.mp4", L"cannot read: broken packet",
                                f - 2);
                else
                    ExpectNamed(level, GUID{}, L"", L"", -1);
            }
            render->Advance(1, nullptr);
        }
    }
}

TEST(Failure, AFailedClipIsSilenceAndTheOthersStillSound) {
    for (bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "depth 2" : "depth 1");
        Cut cut(wrapped);
        CMoxComPtr<IMoxRender> render = AudioOf(cut.top.timeline.Get());
        CMoxComPtr<IMoxFrame> target = NewAudioFrame(kFrameBytes);
        ASSERT_EQ(render->Seek(2, nullptr), S_OK);
        for (std::int32_t f = 2; f < 7; ++f) {
            SCOPED_TRACE(f);
            ASSERT_EQ(render->Prepare(target.Get()), S_OK);
            const bool fails = f == 3 || f == 5;
            EXPECT_EQ(render->Render(target.Get()), fails ? E_FAIL : S_OK);
            const auto* samples = reinterpret_cast<const std::int16_t*>(target->GetData());
            const std::int64_t first = static_cast<std::int64_t>(f) * kFrameBytes / 4;
            const std::int64_t own = static_cast<std::int64_t>(f - 2) * kFrameBytes / 4;
            int wrong = 0;
            for (std::int64_t i = 0; i < kFrameBytes / 4; ++i) {
                const int expected = ToneSample(kLowerTone, first + i) +
                                     (fails ? 0 : ToneSample(kFailingTone, own + i));
                wrong += samples[2 * i] != expected;
            }
            EXPECT_EQ(wrong, 0);
            if (fails)
                ExpectNamed(cut.top.props(), cut.failing->Id(), L"/media/broken clip.mp4",
                            L"cannot read: broken packet", f - 2);
            else
                ExpectNamed(cut.top.props(), GUID{}, L"", L"", -1);
            render->Advance(1, nullptr);
        }
    }
}
