// A clip that covers the whole picture is drawn without clearing the picture first; when
// it fails to draw a frame, that frame is black, never what the frame before showed.
#include <gtest/gtest.h>
#include <set>
#include "RenderTestClips.h"

using namespace rendertest;

namespace {
constexpr std::uint32_t kColour = 0xFF2040C0u, kBlack = 0xFF000000u;

// A colour render whose picture cannot be made at some frames.
class CFailingColourRender : public CColourVideoRender {
public:
    CFailingColourRender(IUnknown* outer, std::uint32_t colour, std::set<std::int32_t> failing)
        : CColourVideoRender(outer, colour), m_failing(std::move(failing)) {}
    HRESULT WillRender(IMoxFrame* frame) override {
        return m_failing.count(GetPosition()) ? E_FAIL : CColourVideoRender::WillRender(frame);
    }

private:
    const std::set<std::int32_t> m_failing;
};

class CFailingClip : public CColourClip {
public:
    CFailingClip(std::uint32_t colour, std::set<std::int32_t> failing)
        : CColourClip(colour, 0), m_colour(colour), m_failing(std::move(failing)) {}

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override {
        if (kind == RenderKind::kVideo) return NewRender<CFailingColourRender>(GetOwner(), out, m_colour, m_failing);
        return CColourClip::CreateRender(kind, out);
    }

private:
    const std::uint32_t m_colour;
    const std::set<std::int32_t> m_failing;
};
}  // namespace

TEST(Cover, AFullFrameClipThatFailsLeavesBlackNotTheFrameBefore) {
    Held<CMoxTimelineBase> timeline = MakePlain();
    Held<CFailingClip> clip = Make<CFailingClip>(kColour, std::set<std::int32_t>{2});
    Place(clip.props(), 1, 0, 5);
    timeline->AppendClip(clip.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
    CMoxComPtr<IMoxRender> render = VideoOf(timeline.timeline.Get());
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    const std::uint32_t expected[] = {kColour, kColour, kBlack, kColour};
    for (std::int32_t f = 0; f < 4; ++f) {
        ASSERT_EQ(render->Prepare(target.Get()), S_OK);
        render->Render(target.Get());
        EXPECT_EQ(PixelAt(target.Get(), 0, 0), expected[f]) << "frame " << f;
        EXPECT_EQ(PixelAt(target.Get(), 63, 47), expected[f]) << "frame " << f;
        render->Advance(1, nullptr);
    }
}
