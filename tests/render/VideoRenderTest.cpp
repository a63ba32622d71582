// The video render base: frame buffer and region sizes, which children are drawn under a
// cover, time stamps, and Render without Prepare.
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

using namespace rendertest;
namespace R = MoxKey::Render;

namespace {
// A frame without an image gives -1 by -1. No expected size in the table has those numbers, so a
// missing buffer shows up as a failed comparison instead of a call through a null image.
MoxSize SizeOf(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
    return image ? MoxSize{image->GetWidth(), image->GetHeight()} : MoxSize{-1, -1};
}
}  // namespace

// The region's width is cut to whole pixels first: 1023 * 0.5 = 511.5 becomes 511. The buffer
// width is then lowered to a multiple of four, 511 to 508, while m_regionRect keeps 511. Raw mode
// widens only the rectangle, to the full 1023, and leaves the buffer at 508. In the quarter case
// 64 * 0.5 = 32 already divides by four, so buffer and rectangle agree.
TEST(VideoRender, BufferWidthIsAMultipleOfFourAndTheRegionFollowsRawMode) {
    struct Case {
        const char* name;
        MoxRectF region;
        std::int32_t raw;
        MoxSize target, buffer;
        MoxRect rect;
    } cases[] = {
        {"half width of 1023", {0, 0, 0.5f, 1}, 0, {1023, 100}, {508, 100}, {0, 0, 511, 100}},
        {"raw mode uses the whole target", {0, 0, 0.5f, 1}, 1, {1023, 100}, {508, 100}, {0, 0, 1023, 100}},
        {"a centred quarter", {0.25f, 0.25f, 0.5f, 0.5f}, 0, {64, 48}, {32, 24}, {16, 12, 32, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CProbeTimeline> owner = Make<CProbeTimeline>();
        // Region and raw mode are written before Seek and Prepare, since the sizes read below are
        // the result of those two calls.
        owner.props()->SetRectF(R::kRender_Region, c.region);
        owner.props()->SetInt(R::kRender_RawEnabled, c.raw);
        CMoxComPtr<IMoxRender> render = VideoOf(owner.timeline.Get());
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(c.target.cx, c.target.cy);
        ASSERT_EQ(render->Seek(0, nullptr), S_OK);
        ASSERT_EQ(render->Prepare(target.Get()), S_OK);
        // The buffer is examined between Prepare and any Render, because a render's own frame does
        // not outlast the Render that uses it.
        const MoxSize buffer = SizeOf(owner->Video()->m_pFrameBuffer.Get());
        EXPECT_EQ(buffer.cx, c.buffer.cx);
        EXPECT_EQ(buffer.cy, c.buffer.cy);
        const MoxRect& rect = owner->Video()->m_regionRect;
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.width, c.rect.width);
        EXPECT_EQ(rect.height, c.rect.height);
    }
}

// Seek decides which children enter m_renderList. The top child removes the one beneath when it
// counts as a full cover and does not end before m_nCoverMs: a length of 175 is just enough, 100
// is not. An untouched clip already counts as a cover. A partial region, a transition, a mask or
// kRender_NoCover takes that away, and a top that is itself not drawn hides nothing.
TEST(VideoRender, CoveringChildHidesThoseBeneathOnlyWhenItRunsLongEnough) {
    using Setup = std::function<void(IMoxProperties*)>;
    const Setup nothing = [](IMoxProperties*) {};
    struct Case {
        const char* name;
        // False leaves the top as the only child, so there is nothing for it to cover.
        bool withBottom;
        std::int32_t topLength;
        Setup top;
        std::vector<int> drawn;  // 0 bottom, 1 top, bottom first
    } cases[] = {
        {"a single child is always drawn",
         false,
         400,
         [](IMoxProperties* p) { p->SetInt(R::kRender_FullCover, 1); },
         {1}},
        {"a long full cover hides the child beneath", true, 400, nothing, {1}},
        {"an explicit full cover hides it too",
         true,
         400,
         [](IMoxProperties* p) {
             // The region is only the right half, so the flag alone makes this child a cover. The
             // partial region case below has a half region without the flag and keeps the bottom.
             p->SetRectF(R::kRender_Region, MoxRectF{0.5f, 0, 0.5f, 1}), p->SetInt(R::kRender_FullCover, 1);
         },
         {1}},
        {"a cover ending before m_nCoverMs keeps it", true, 100, nothing, {0, 1}},
        {"a cover ending exactly at m_nCoverMs hides it", true, 175, nothing, {1}},
        {"kRender_NoCover keeps it", true, 400, [](IMoxProperties* p) { p->SetInt(R::kRender_NoCover, 1); }, {0, 1}},
        {"a partial region keeps it",
         true,
         400,
         [](IMoxProperties* p) {
             p->SetRectF(R::kRender_Region, MoxRectF{0, 0, 0.5f, 1});
         },
         {0, 1}},
        {"a transition keeps it",
         true,
         400,
         [](IMoxProperties* p) { p->SetInt(MoxKey::Transition::kTransition_Enable, 1); },
         {0, 1}},
        {"a mask keeps it",
         true,
         400,
         [](IMoxProperties* p) { p->SetString(R::kRender_MaskFile, L"mask.png"); },
         {0, 1}},
        {"a hidden top is not drawn", true, 400, [](IMoxProperties* p) { p->SetInt(R::kRender_Hidden_Video, 1); }, {0}},
        {"a disabled top is not drawn", true, 400, [](IMoxProperties* p) { p->SetInt(R::kRender_VideoEnable, 0); }, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CProbeTimeline> parent = Make<CProbeTimeline>();
        // The colours have no bearing on the result, as the test reads the list and renders no
        // picture.
        Held<CColourClip> clips[2] = {Make<CColourClip>(0xFF0000FFu, std::int16_t{0}),
                                      Make<CColourClip>(0xFFFF0000u, std::int16_t{0})};
        Place(clips[0].props(), 1, 0, 400);
        Place(clips[1].props(), 2, 0, c.topLength);
        // The case's own settings go on after Place and before Seek, so they are in force when the
        // list is built.
        c.top(clips[1].props());
        if (c.withBottom) parent->AppendClip(clips[0].timeline.Get());
        parent->AppendClip(clips[1].timeline.Get());
        ASSERT_EQ(VideoOf(parent.timeline.Get())->Seek(0, nullptr), S_OK);
        std::vector<int> drawn;
        // Both sides are compared as IMoxRender pointers, because the address of a base within an
        // object can differ from the address of the object. Whatever is not the top clip is
        // recorded as 0.
        for (auto& child : parent->Video()->m_renderList)
            drawn.push_back(child.Get() == static_cast<IMoxRender*>(clips[1]->Video()) ? 1 : 0);
        EXPECT_EQ(drawn, c.drawn);
    }
}

// A hidden child is still moved to the point where it becomes visible. The cover has length 200: a
// bottom of 400 is still running then and is sent to 200, while a bottom of 150 has ended by then
// and keeps -1, the position of a render that was not sought.
TEST(VideoRender, CoveredChildIsKeptReadyForTheEndOfTheCover) {
    struct Case {
        const char* name;
        std::int32_t bottomLength;
        std::int32_t expectedPosition;
    } cases[] = {
        {"a child outlasting the cover waits at its end", 400, 200},
        {"a child ending before the cover ends is left alone", 150, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This must live across the Seek below: the child's position is read as soon as Seek
        // returns, so no work on it may still be pending.
        ExecutorOff synchronous;
        Held<CProbeTimeline> parent = Make<CProbeTimeline>();
        Held<CColourClip> bottom = Make<CColourClip>(0xFF0000FFu, std::int16_t{0});
        Held<CColourClip> top = Make<CColourClip>(0xFFFF0000u, std::int16_t{0});
        Place(bottom.props(), 1, 0, c.bottomLength);
        Place(top.props(), 2, 0, 200);
        parent->AppendClip(bottom.timeline.Get());
        parent->AppendClip(top.timeline.Get());
        ASSERT_EQ(VideoOf(parent.timeline.Get())->Seek(0, nullptr), S_OK);
        EXPECT_EQ(static_cast<IMoxRender*>(bottom->Video())->GetPosition(), c.expectedPosition);
    }
}

// Times count 10,000,000 units to the second: frame 3 at 25 fps starts at 3 * 400000 = 1200000. At
// 30000/1001 a frame lasts 333666.67 units, cut to 333666, and frame 1001 would start near
// 334000333, but single precision moves it to 334000347. Render writes the stamps even when it
// returns MOX_E_NOTFOUND for want of a Prepare.
TEST(VideoRender, RenderStampsTheTargetWithOrWithoutPrepare) {
    struct Case {
        const char* name;
        MoxRational rate;
        std::int32_t frame;
        bool prepare;
        HRESULT result;
        std::int64_t start, duration;
    } cases[] = {
        {"frame 3 at 25 fps", {25, 1}, 3, true, S_OK, 1200000, 400000},
        {"without Prepare", {25, 1}, 3, false, MOX_E_NOTFOUND, 1200000, 400000},
        {"frame 1001 at 30000/1001 (the time is rounded to single precision)",
         {30000, 1001},
         1001,
         true,
         S_OK,
         334000347,
         333666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CMoxTimelineBase> timeline = MakePlain();
        Held<CColourClip> clip = Make<CColourClip>(0xFF00FF00u, std::int16_t{0});
        Place(clip.props(), 1, 0, 2000);
        timeline->AppendClip(clip.timeline.Get());
        // The rate has to be in place before Seek and Render, as both start and duration are
        // derived from it.
        timeline.props()->SetRational(R::kRender_Framerate, c.rate);
        CMoxComPtr<IMoxRender> render = VideoOf(timeline.timeline.Get());
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
        ASSERT_EQ(render->Seek(c.frame, nullptr), S_OK);
        if (c.prepare) {
            ASSERT_EQ(render->Prepare(target.Get()), S_OK);
        }
        EXPECT_EQ(render->Render(target.Get()), c.result);
        // The zeros differ from each expected start and duration, so a GetTime that writes nothing
        // cannot pass.
        std::int64_t start = 0, duration = 0;
        target->GetTime(&start, &duration);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(duration, c.duration);
        EXPECT_EQ(moxshared::FrameDataOf(target.Get())->GetFrameNumber(), c.frame);
        // The own frame lives until the end of one Render only.
        EXPECT_EQ(render->Render(target.Get()), MOX_E_NOTFOUND);
    }
}

// A region of zero width and height leaves no buffer to create, which Prepare reports as
// E_OUTOFMEMORY. After that failure Render answers as if Prepare had not been called.
TEST(VideoRender, RegionThatCannotBeMadeFailsPrepare) {
    Held<CProbeTimeline> owner = Make<CProbeTimeline>();
    owner.props()->SetRectF(R::kRender_Region, MoxRectF{0, 0, 0, 0});
    CMoxComPtr<IMoxRender> render = VideoOf(owner.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    EXPECT_EQ(render->Prepare(target.Get()), E_OUTOFMEMORY);
    // The region is still empty here, so E_POINTER also shows that the target is checked before
    // the buffer is made.
    EXPECT_EQ(render->Prepare(nullptr), E_POINTER);
    EXPECT_EQ(render->Render(target.Get()), MOX_E_NOTFOUND);
}
