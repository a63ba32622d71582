// Transparency between levels, with premultiplied test pictures: an inner level is
// transparent where it has nothing to show, a picture with alpha neither covers nor skips
// its level's clear, a level covers only while its picture stays opaque, a picture with
// alpha fades in over what it covers, and the top-most level hands the host its alpha
// only when asked for a transparent background.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxKeys.h"

using namespace rendertest;
namespace R = MoxKey::Render;
namespace T = MoxKey::Transition;

namespace {
constexpr std::int32_t kWidth = 64, kHeight = 48;
constexpr std::uint32_t kBase = 0xFF2040C0u;
constexpr std::uint32_t kHalfRed = 0x80400000u;  // premultiplied: red 128 at alpha 128
constexpr std::uint32_t kBlack = 0xFF000000u;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Premultiplied source over destination, the exact rule of the blend.
std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16, 24}) {
        const int a = Channel(src, 24);
        const int v = std::min(255, Channel(src, shift) + (Channel(dst, shift) * (255 - a) + 127) / 255);
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

// Every channel within `tolerance`.
::testing::AssertionResult Near(std::uint32_t got, std::uint32_t expected, int tolerance = 1) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(Channel(got, shift) - Channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", expected 0x" << expected;
    return ::testing::AssertionSuccess();
}

Painter Colour(std::uint32_t colour) {
    return [colour](std::int32_t, std::int32_t, std::int32_t) { return colour; };
}

Held<CPaintedClip> AddClip(IMoxTimelineBase* parent, std::uint32_t colour, std::int32_t level, std::int32_t position,
                           std::int32_t length, const std::function<void(IMoxProperties*)>& setup = {}) {
    Held<CPaintedClip> clip = Make<CPaintedClip>(Colour(colour), std::set<std::int32_t>{}, (colour >> 24) == 0xFF);
    Place(clip.props(), level, position, length);
    if (setup) setup(clip.props());
    parent->AppendClip(clip.timeline.Get());
    return clip;
}

// A plain timeline as a clip, filled before it is placed (its length follows its clips).
void AddLevel(IMoxTimelineBase* parent, std::int32_t level, std::int32_t position,
              const std::function<void(IMoxTimelineBase*)>& fill) {
    Held<CMoxTimelineBase> nested = MakePlain();
    nested.props()->SetRange(R::kRender_RangFrameNumber, MoxRange{0, 0});
    fill(nested.timeline.Get());
    nested.props()->SetInt(MoxKey::Base::kLevel, level);
    nested.props()->SetInt(R::kRender_Position, position);
    parent->AppendClip(nested.timeline.Get());
}

// Renders frame `frame` of the top-most timeline into target (seeking there).
void RenderAt(IMoxTimelineBase* top, std::int32_t frame, IMoxFrame* target) {
    CMoxComPtr<IMoxRender> render = VideoOf(top);
    ASSERT_EQ(render->Seek(frame, nullptr), S_OK);
    ASSERT_EQ(render->Prepare(target), S_OK);
    ASSERT_EQ(render->Render(target), S_OK);
}
}  // namespace

TEST(Transparency, AnInnerLevelShowsWhatLiesBeneathWhereItHasNothing) {
    // A nested level holding a small picture at frames 0 .. 4 and 8 .. 9: around it, and
    // over its whole frame at 5 .. 7, the base beneath shows (it used to be black).
    ExecutorOff synchronous;
    Held<CMoxTimelineBase> top = MakePlain();
    AddClip(top.timeline.Get(), kBase, 1, 0, 10);
    AddLevel(top.timeline.Get(), 2, 0, [](IMoxTimelineBase* inner) {
        AddClip(inner, 0xFFFF0000u, 1, 0, 5, [](IMoxProperties* p) {
            p->SetRectF(R::kRender_Region, MoxRectF{0.25f, 0.25f, 0.5f, 0.5f});
        });
        AddClip(inner, 0xFFFF0000u, 1, 8, 2, [](IMoxProperties* p) {
            p->SetRectF(R::kRender_Region, MoxRectF{0.25f, 0.25f, 0.5f, 0.5f});
        });
    });
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);
    for (std::int32_t f : {0, 4, 5, 7, 8}) {
        SCOPED_TRACE(f);
        RenderAt(top.timeline.Get(), f, target.Get());
        const bool shown = f < 5 || f >= 8;
        EXPECT_EQ(PixelAt(target.Get(), 32, 24), shown ? 0xFFFF0000u : kBase);
        EXPECT_EQ(PixelAt(target.Get(), 2, 2), kBase);
        EXPECT_EQ(PixelAt(target.Get(), 63, 47), kBase);
    }
}

TEST(Transparency, APictureWithAlphaNeitherCoversNorSkipsTheClear) {
    struct Case {
        const char* name;
        bool withBase;
        std::uint32_t expected;
    } cases[] = {
        {"over a base that runs beneath it", true, Over(kHalfRed, kBase)},
        {"over nothing: the level's black, cleared every frame", false, Over(kHalfRed, kBlack)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorOff synchronous;
        Held<CProbeTimeline> top = Make<CProbeTimeline>();
        if (c.withBase) AddClip(top.timeline.Get(), kBase, 1, 0, 400);
        AddClip(top.timeline.Get(), kHalfRed, 2, 0, 400);  // long enough to cover, were it opaque
        CMoxComPtr<IMoxRender> render = VideoOf(top.timeline.Get());
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);
        ASSERT_EQ(render->Seek(0, nullptr), S_OK);
        for (std::int32_t f = 0; f < 4; ++f) {
            ASSERT_EQ(render->Prepare(target.Get()), S_OK);
            EXPECT_EQ(top->Video()->m_renderList.size(), c.withBase ? 2u : 1u);
            ASSERT_EQ(render->Render(target.Get()), S_OK);
            EXPECT_TRUE(Near(PixelAt(target.Get(), 10, 10), c.expected)) << "frame " << f;
            render->Advance(1, nullptr);
        }
    }
}

TEST(Transparency, ALevelCoversOnlyWhileItsPictureStaysOpaque) {
    // The nested level is opaque for its first 300 frames (two clips with a cut at 150),
    // then holds a picture with alpha: the base beneath is hidden only while 7 s (175
    // frames) of opaque picture are left, across the cut, and shows through once the
    // picture has alpha.
    struct Case {
        std::int32_t frame;
        std::size_t drawn;
        std::uint32_t pixel;
    } cases[] = {
        {0, 1, 0xFF00FF00u},
        {125, 1, 0xFF00FF00u},
        {126, 2, 0xFF00FF00u},
        {350, 2, Over(kHalfRed, kBase)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ExecutorOff synchronous;
        Held<CProbeTimeline> top = Make<CProbeTimeline>();
        AddClip(top.timeline.Get(), kBase, 1, 0, 400);
        AddLevel(top.timeline.Get(), 2, 0, [](IMoxTimelineBase* inner) {
            AddClip(inner, 0xFF00FF00u, 1, 0, 150);
            AddClip(inner, 0xFF00FF00u, 1, 150, 150);
            AddClip(inner, kHalfRed, 1, 300, 100);
        });
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);
        RenderAt(top.timeline.Get(), c.frame, target.Get());
        EXPECT_EQ(top->Video()->m_renderList.size(), c.drawn);
        EXPECT_TRUE(Near(PixelAt(target.Get(), 5, 5), c.pixel));
    }
}

TEST(Transparency, APictureWithAlphaFadesInOverWhatItCovers) {
    // A cross-fade mixes the picture going with the picture coming as it shows over it,
    // so no frame of the fade lets the top-most level's alpha drop.
    ExecutorOff synchronous;
    Held<CMoxTimelineBase> top = MakePlain();
    AddClip(top.timeline.Get(), kBase, 1, 0, 10);
    AddClip(top.timeline.Get(), kHalfRed, 2, 0, 10, [](IMoxProperties* p) {
        p->SetInt(T::kTransition_Enable, 1);
        p->SetString(T::kTransition_ID, L"crossfade");
        p->SetRange(T::kTransition_RangeTime, MoxRange{0, 160});  // frames 0 .. 4 at 25 fps
    });
    CMoxComPtr<IMoxRender> render = VideoOf(top.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);
    ASSERT_EQ(render->Seek(0, nullptr), S_OK);
    const std::uint32_t coming = Over(kHalfRed, kBase);
    for (std::int32_t f = 0; f < 6; ++f) {
        ASSERT_EQ(render->Prepare(target.Get()), S_OK);
        ASSERT_EQ(render->Render(target.Get()), S_OK);
        const double p = std::min(1.0, f / 4.0);
        std::uint32_t expected = 0;
        for (int shift : {0, 8, 16, 24})
            expected |=
                static_cast<std::uint32_t>(std::lround(Channel(kBase, shift) * (1 - p) + Channel(coming, shift) * p))
                << shift;
        EXPECT_TRUE(Near(PixelAt(target.Get(), 20, 20), expected, 2)) << "frame " << f;
        render->Advance(1, nullptr);
    }
}

TEST(Transparency, TheTopMostLevelHandsTheHostItsAlphaOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool transparent;
        std::uint32_t outside, inside;
        std::int32_t flag;
    } cases[] = {
        {"opaque black background", false, kBlack, Over(kHalfRed, kBlack), 0},
        {"transparent background", true, 0x00000000u, kHalfRed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorOff synchronous;
        Held<CMoxTimelineBase> top = MakePlain();
        if (c.transparent) top.props()->SetInt(R::kRender_TransparentBackground, 1);
        AddLevel(top.timeline.Get(), 1, 0, [](IMoxTimelineBase* inner) {
            AddClip(inner, kHalfRed, 1, 0, 5, [](IMoxProperties* p) {
                p->SetRectF(R::kRender_Region, MoxRectF{0.5f, 0.5f, 0.5f, 0.5f});
            });
        });
        CMoxComPtr<IMoxFrame> target = NewVideoFrame(kWidth, kHeight);
        CMoxComPtr<IMoxImage> image = moxshared::ImageOf(target.Get());
        image->Fill(0xFF00FF00u);  // what the host's frame held is replaced, not blended over
        RenderAt(top.timeline.Get(), 0, target.Get());
        EXPECT_EQ(PixelAt(target.Get(), 4, 4), c.outside);
        EXPECT_TRUE(Near(PixelAt(target.Get(), 50, 40), c.inside));
        EXPECT_EQ(image->GetBlendFlag(), c.flag);
    }
}
