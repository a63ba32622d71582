// A clip that covers the whole picture is drawn without clearing the picture first; when
// it fails to draw a frame, that frame is black, never what the frame before showed.
#include <gtest/gtest.h>
#include <memory>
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

TEST(Cover, AClipHiddenUnderALongCoverShowsItsOwnFrameAgain) {
    // The bottom clip is hidden while 7 s (175 frames) of the top one are left, and sought
    // ahead to the cover's end meanwhile; once it is drawn again (frame 26) it stands on
    // its own frame of the timeline, and plays on from there through the cover's end.
    for (const bool executor : {false, true}) {
        SCOPED_TRACE(executor ? "seeks on the executor" : "seeks made in place");
        std::unique_ptr<ExecutorOff> off(executor ? nullptr : new ExecutorOff);
        Held<CMoxTimelineBase> timeline = MakePlain();
        Held<CColourClip> bottom = Make<CColourClip>(kColour, std::int16_t{0});
        Held<CColourClip> top = Make<CColourClip>(0xFFFF0000u, std::int16_t{0});
        Place(bottom.props(), 1, 0, 400);
        Place(top.props(), 2, 0, 200);
        timeline->AppendClip(bottom.timeline.Get());
        timeline->AppendClip(top.timeline.Get());
        CMoxComPtr<IMoxRender> render = VideoOf(timeline.timeline.Get());
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(16, 16);
        ASSERT_EQ(render->Seek(0, nullptr), S_OK);
        DrainExecutor();  // the seek ahead is made before the playing starts
        IMoxRender* hidden = bottom->Video();
        for (std::int32_t f = 0; f <= 210; ++f) {
            ASSERT_EQ(render->Prepare(target.Get()), S_OK);
            render->Render(target.Get());
            if (f >= 26) {
                ASSERT_EQ(hidden->GetPosition(), f) << "frame " << f;
            }
            render->Advance(1, nullptr);
        }
        EXPECT_EQ(PixelAt(target.Get(), 8, 8), kColour);
    }
}
