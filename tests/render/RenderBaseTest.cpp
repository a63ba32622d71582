// The render base: which children are preparing, active or ended at a frame, pending
// seeks, forwarding of Seek and Advance, drawing order, Close, Control and identity.
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "RenderTestClips.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

using namespace rendertest;

namespace {

// A probe timeline at 25 fps (pre-roll 125 frames, post-roll 75) over frames [0, 999].
struct Family {
    Held<CProbeTimeline> parent = Make<CProbeTimeline>();
    // Holds each clip for the whole test, so the pointers Add returns stay valid even after the
    // timeline has removed the clip.
    std::vector<Held<CColourClip>> clips;

    // Appends a clip and returns it as a plain pointer that the family owns; the caller must not
    // release it.
    CColourClip* Add(std::int32_t level, std::int32_t position, std::int32_t length) {
        // The colour comes from the number of clips already added, so it tells them apart: the
        // first is 0xFF000000, the second 0xFF000028 (40 is 0x28).
        clips.push_back(
            Make<CColourClip>(0xFF000000u | static_cast<std::uint32_t>(clips.size() * 40), std::int16_t{1000}));
        Place(clips.back().props(), level, position, length);
        parent->AppendClip(clips.back().timeline.Get());
        // Repeated after every append, since a timeline's length may follow its clips. The tests
        // count on the end at 999, for one where a post-roll is cut there.
        parent.props()->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, 999});
        return clips.back().object;
    }
    CProbeVideoRender* video() { return parent->Video(); }
};

bool Holds(const MoxRenderList& list, IMoxRender* render) { return MoxListHolds(list, render); }
// The parent's lists hold IMoxRender pointers and are searched by address, so the clip's render
// must be turned into that same base pointer first.
IMoxRender* RenderOf(CColourClip* clip) { return static_cast<IMoxRender*>(clip->Video()); }

// kNowhere is a child in none of the lists whose render has not been closed; kClosed is one in
// none of them that has been.
enum class Where { kNowhere, kPreparing, kActive, kEnded, kClosed };

// The lists are searched before the close count, so a clip that was closed once and then taken up
// again is reported by its present list.
Where Locate(CProbeVideoRender* parent, CColourClip* clip) {
    IMoxRender* child = RenderOf(clip);
    if (Holds(parent->m_preparingRenders, child)) return Where::kPreparing;
    if (Holds(parent->m_activeRenders, child)) return Where::kActive;
    if (Holds(parent->m_endedRenders, child)) return Where::kEnded;
    return clip->Video()->calls.closes > 0 ? Where::kClosed : Where::kNowhere;
}

}  // namespace

TEST(RenderBase, ClipsAreClassifiedByPreRollCoverAndPostRoll) {
    struct Case {
        const char* name;
        std::int32_t position, length;
        // Played in order on one render; the state after the last one is checked. A clip over 0 to
        // 9 has ended at frame 10, and its post-roll of 75 frames keeps it through 84, so the seek
        // to 85 closes it.
        std::vector<std::int32_t> seeks;
        Where expected;
    } cases[] = {
        {"exactly preFrames ahead is preparing", 125, 10, {0}, Where::kPreparing},
        {"one frame more is not collected", 126, 10, {0}, Where::kNowhere},
        {"a covering clip is active", 0, 10, {5}, Where::kActive},
        {"a zero-length clip is never active", 5, 0, {5}, Where::kNowhere},
        {"a clip ending at the frame is ended", 0, 10, {5, 10}, Where::kEnded},
        {"the last frame of the post-roll keeps it ended", 0, 10, {5, 84}, Where::kEnded},
        {"past the post-roll it is closed", 0, 10, {5, 85}, Where::kClosed},
        {"a preparing clip becomes active at its start", 100, 10, {0, 100}, Where::kActive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With preparation done on this thread, the lists and the close count are settled when
        // Seek returns.
        ExecutorOff synchronous;
        Family family;
        CColourClip* clip = family.Add(1, c.position, c.length);
        IMoxRender* parent = VideoOf(family.parent.timeline.Get()).Get();
        for (std::int32_t frame : c.seeks) ASSERT_EQ(parent->Seek(frame, nullptr), S_OK);
        EXPECT_EQ(Locate(family.video(), clip), c.expected);
    }
}

// Boundaries are the frames where a child changes state: start less 125, start, end and end plus
// 75, kept inside the parent's range. For position 900 and length 90 that gives 775, 900, 990 and,
// instead of 1065, 999.
TEST(RenderBase, BoundaryFramesAreSortedAndCoincideForZeroLengthClips) {
    struct Case {
        const char* name;
        std::int32_t position, length;
        // In the first row the pre-roll would start at -75 and is cut to 0, while start and end
        // are both 50 and are listed once.
        std::vector<std::int32_t> expected;
    } cases[] = {
        {"zero length: start and end coincide", 50, 0, {0, 50, 125}},
        {"pre-roll start, start, end and post-roll end", 200, 100, {75, 200, 300, 375}},
        {"post-roll cut at the range end", 900, 90, {775, 900, 990, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Family family;
        family.Add(1, c.position, c.length);
        ASSERT_EQ(VideoOf(family.parent.timeline.Get())->Seek(0, nullptr), S_OK);
        EXPECT_EQ(family.video()->m_boundaryFrames, c.expected);
    }
}

TEST(RenderBase, PreparingChildGetsOnlyOnePendingSeek) {
    ExecutorOff synchronous;
    Family family;
    CColourClip* clip = family.Add(1, 20, 10);  // within the open-ahead distance (25 frames)
    CMoxComPtr<IMoxRender> parent = VideoOf(family.parent.timeline.Get());
    ASSERT_EQ(parent->Seek(0, nullptr), S_OK);
    EXPECT_EQ(RenderOf(clip)->GetPosition(), 0);  // brought to its first frame
    // Moves the child away by hand, which is the second counted seek. Were the parent to seek it
    // again at the refresh, its position would go back to 0 and the count would be 3.
    RenderOf(clip)->Seek(7, nullptr);
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
    parent->Prepare(target.Get());  // frame 0 is a boundary: refreshed, the child is still preparing
    EXPECT_EQ(RenderOf(clip)->GetPosition(), 7);
    EXPECT_EQ(clip->Video()->calls.seeks, 2);
}

TEST(RenderBase, AdvanceLeavesAChildOnItsFrameAlone) {
    Family family;
    CColourClip* onFrame = family.Add(1, 0, 100);
    CColourClip* behind = family.Add(2, 0, 100);
    CMoxComPtr<IMoxRender> parent = VideoOf(family.parent.timeline.Get());
    ASSERT_EQ(parent->Seek(10, nullptr), S_OK);
    // Puts this child where the parent is about to go. Both clips start at 0, so their own frames
    // equal the parent's: 10 before the step and 11 after it.
    RenderOf(onFrame)->Seek(11, nullptr);
    std::int32_t done = 0;
    ASSERT_EQ(parent->Advance(1, &done), S_OK);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(parent->GetPosition(), 11);
    EXPECT_EQ(onFrame->Video()->calls.advances, 0);
    EXPECT_EQ(RenderOf(onFrame)->GetPosition(), 11);
    // The child still on frame 10 is the control: it shows that Advance does reach the children
    // that need it.
    EXPECT_EQ(behind->Video()->calls.advances, 1);
    EXPECT_EQ(RenderOf(behind)->GetPosition(), 11);
}

// The clips are added out of drawing order, the top level first, so the order of appending cannot
// pass for the sorted one.
TEST(RenderBase, ActiveChildrenAreOrderedByLevelPositionThenAddress) {
    Family family;
    CColourClip* top = family.Add(2, 0, 50);
    CColourClip* later = family.Add(1, 10, 50);
    CColourClip* twinA = family.Add(1, 0, 50);
    CColourClip* twinB = family.Add(1, 0, 50);
    ASSERT_EQ(VideoOf(family.parent.timeline.Get())->Seek(20, nullptr), S_OK);
    IMoxRender* a = RenderOf(twinA);
    IMoxRender* b = RenderOf(twinB);
    // The twins share level and position, so their addresses decide. Which of them was allocated
    // lower is not known beforehand, hence min and max.
    std::vector<IMoxRender*> expected{std::min(a, b), std::max(a, b), RenderOf(later), RenderOf(top)};
    std::vector<IMoxRender*> order;
    for (auto& child : family.video()->m_activeRenders) order.push_back(child.Get());
    EXPECT_EQ(order, expected);
}

TEST(RenderBase, CloseTwiceIsHarmlessAndClosesTheChildren) {
    Family family;
    CColourClip* clip = family.Add(1, 0, 50);
    CMoxComPtr<IMoxRender> parent = VideoOf(family.parent.timeline.Get());
    ASSERT_EQ(parent->Seek(5, nullptr), S_OK);
    EXPECT_EQ(parent->Close(), S_OK);
    EXPECT_EQ(parent->Close(), S_OK);
    // A closed render stands one below the smallest frame index, a value that no real frame can
    // have.
    const std::int32_t closed = MoxCommon::Const::FRAMEINDEX_MIN - 1;
    EXPECT_EQ(parent->GetPosition(), closed);
    EXPECT_EQ(RenderOf(clip)->GetPosition(), closed);
    // The first Close empties the parent's lists, so the second finds no child to close again.
    EXPECT_EQ(clip->Video()->calls.closes, 1);
    EXPECT_TRUE(family.video()->m_activeRenders.empty());
    EXPECT_TRUE(family.video()->m_renderList.empty());
    // A later Seek builds everything again.
    ASSERT_EQ(parent->Seek(6, nullptr), S_OK);
    EXPECT_EQ(RenderOf(clip)->GetPosition(), 6);
}

// A closed render holds no picture or sound buffer (a long timeline closes thousands of
// clips); the next frame makes them again and renders as before.
TEST(RenderBase, CloseLetsGoOfEveryBufferAndTheNextFrameMakesThemAgain) {
    ExecutorOff synchronous;
    Family family;
    family.Add(1, 0, 50);
    family.Add(2, 0, 50)->SetInt(MoxKey::Render::kRender_NoCover, 1);  // two audible, drawn clips
    CProbeVideoRender* video = family.video();
    CProbeAudioRender* audio = family.parent->Audio();
    CMoxComPtr<IMoxFrame> picture = NewVideoFrame(64, 48);
    // The size is in bytes and must hold one whole frame of sound, or Prepare would fail below.
    CMoxComPtr<IMoxFrame> sound = NewAudioFrame(7056);
    // The second round runs the same steps on renders that have been closed, which shows that the
    // buffers come back and the picture is the same.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (auto [render, target] : {std::pair{VideoOf(family.parent.timeline.Get()), picture.Get()},
                                      std::pair{AudioOf(family.parent.timeline.Get()), sound.Get()}}) {
            ASSERT_EQ(render->Seek(3, nullptr), S_OK);
            ASSERT_EQ(render->Prepare(target), S_OK);
            ASSERT_EQ(render->Render(target), S_OK);
        }
        EXPECT_EQ(PixelAt(picture.Get(), 10, 10), 0xFF000028u);  // the upper clip's colour
        // Checked before closing: without this, the checks after Close would also pass for buffers
        // that had not been made at all.
        EXPECT_TRUE(video->m_pFrameBuffer && video->m_pRegionFrame);
        EXPECT_TRUE(audio->m_pFrameBuffer && audio->m_pMixFrame && !audio->m_childFrames.empty());
        VideoOf(family.parent.timeline.Get())->Close();
        AudioOf(family.parent.timeline.Get())->Close();
        EXPECT_FALSE(video->m_pFrameBuffer || video->m_pRegionFrame || video->m_pOwnFrame);
        EXPECT_FALSE(audio->m_pFrameBuffer || audio->m_pMixFrame || audio->m_pOwnFrame);
        EXPECT_TRUE(audio->m_childFrames.empty());
    }
}

TEST(RenderBase, PreparingChildIsSoughtWithOrWithoutTheExecutor) {
    for (bool executor : {true, false}) {
        SCOPED_TRACE(executor ? "executor" : "synchronous");
        // Held by pointer so that it can be left out when the executor should run, yet last to the
        // end of the round. Declared before the family, it is destroyed after it.
        std::unique_ptr<ExecutorOff> off;
        if (!executor) off = std::make_unique<ExecutorOff>();
        // Makes sure that the round really runs in the mode it is named for.
        ASSERT_EQ(g_pPrepareExecutor.load() != nullptr, executor);
        Family family;
        CColourClip* clip = family.Add(1, 20, 10);
        ASSERT_EQ(VideoOf(family.parent.timeline.Get())->Seek(0, nullptr), S_OK);
        // The seek may still be queued or running on another thread, so the position and the count
        // can be read only after the queue is empty.
        if (executor) DrainExecutor();
        EXPECT_EQ(RenderOf(clip)->GetPosition(), 0);
        EXPECT_EQ(clip->Video()->calls.seeks, 1);
    }
}

// The pre-roll decides which clips are preparing; a preparing clip is sought (and so
// opens its input) only once it starts within the open-ahead distance, one second.
TEST(RenderBase, PreparingChildIsSoughtOnlyWithinTheOpenAheadDistance) {
    struct Case {
        const char* name;
        std::int32_t position;
        // The distance is the clip's position less the current frame: 100 - 75 = 25 is close
        // enough for a seek, 100 - 74 = 26 is not.
        std::int32_t framesPlayed;  // after Seek(0), Prepare and Advance frame by frame
        int seeks;
    } cases[] = {
        {"exactly the distance ahead: sought at once", 25, 0, 1}, {"one frame further: waits", 26, 0, 0},
        {"comes within the distance while playing", 100, 75, 1},  {"one frame short of it", 100, 74, 0},
        {"plays from its first frame, sought once", 100, 110, 1},
    };
    // Every row must give the same count in both modes, so the distance rule cannot depend on
    // where the seek is carried out.
    for (bool executor : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (executor ? ", executor" : ", synchronous"));
            std::unique_ptr<ExecutorOff> off;
            if (!executor) off = std::make_unique<ExecutorOff>();
            Family family;
            CColourClip* clip = family.Add(1, c.position, 20);
            CMoxComPtr<IMoxRender> parent = VideoOf(family.parent.timeline.Get());
            CMoxComPtr<IMoxFrame> target = NewVideoFrame(16, 16);
            ASSERT_EQ(parent->Seek(0, nullptr), S_OK);
            // The positions in the table lie within the 125 frames of pre-roll, so a clip that is
            // still waiting for its seek already counts as preparing.
            EXPECT_EQ(Locate(family.video(), clip), c.position <= 125 ? Where::kPreparing : Where::kNowhere);
            for (std::int32_t f = 0; f < c.framesPlayed; ++f) {
                // Plays like a real host, one Prepare, Render and Advance for each frame, so the
                // distance shrinks by one each time round.
                parent->Prepare(target.Get());
                parent->Render(target.Get());
                parent->Advance(1, nullptr);
            }
            DrainExecutor();
            EXPECT_EQ(clip->Video()->calls.seeks, c.seeks);
            // Applies to the row that plays past the clip's start: at frame 110 a clip placed at
            // 100 must be on its own frame 10, carried there by Advance since it was sought just
            // once.
            if (c.framesPlayed > c.position) {
                EXPECT_EQ(RenderOf(clip)->GetPosition(), c.framesPlayed - c.position);
            }
        }
    }
}

TEST(RenderBase, RenderWithoutClipsSeeksInsideItsRangeOnly) {
    Held<CProbeTimeline> owner = Make<CProbeTimeline>();
    owner.props()->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, 9});
    CMoxComPtr<IMoxRender> render = VideoOf(owner.timeline.Get());
    // A value no successful seek here could give, so the check below shows that Seek wrote the
    // frame it reached.
    std::int32_t reached = -7;
    EXPECT_EQ(render->Seek(4, &reached), S_OK);
    EXPECT_EQ(reached, 4);
    EXPECT_EQ(render->GetPosition(), 4);
    EXPECT_TRUE(owner->Video()->m_boundaryFrames.empty());
    EXPECT_TRUE(owner->Video()->m_activeRenders.empty());
    // The range is 0 to 9 with both ends included, so 10 is the first frame outside. The failed
    // call must leave the position at 4.
    EXPECT_EQ(render->Seek(10, &reached), E_FAIL);
    EXPECT_EQ(render->GetPosition(), 4);
    // 4 + 6 is 10, so Advance meets the same limit as Seek and must not go part of the way.
    EXPECT_EQ(render->Advance(6, nullptr), E_FAIL);
    EXPECT_EQ(render->GetPosition(), 4);
}

TEST(RenderBase, RemovedClipIsClosedAtTheNextRefresh) {
    Family family;
    CColourClip* kept = family.Add(1, 0, 50);
    CColourClip* removed = family.Add(2, 0, 50);
    CMoxComPtr<IMoxRender> parent = VideoOf(family.parent.timeline.Get());
    ASSERT_EQ(parent->Seek(5, nullptr), S_OK);
    // Removing the clip does not itself have to touch the render; the render lets go of the child
    // at its next refresh.
    ASSERT_EQ(family.parent->RemoveClip(family.clips[1].timeline.Get()), S_OK);
    // Frame 6 is no boundary of either clip (those are 0, 50 and 125), so it is the removal that
    // makes the render refresh its lists here.
    parent->Advance(1, nullptr);
    EXPECT_EQ(removed->Video()->calls.closes, 1);
    EXPECT_FALSE(Holds(family.video()->m_activeRenders, RenderOf(removed)));
    EXPECT_TRUE(Holds(family.video()->m_activeRenders, RenderOf(kept)));
}

TEST(RenderBase, ChildrenHearVisibleRenderAndClosedControls) {
    ExecutorOff synchronous;
    Family family;
    CColourClip* clip = family.Add(1, 0, 10);
    CMoxComPtr<IMoxRender> parent = VideoOf(family.parent.timeline.Get());
    CMoxComPtr<IMoxFrame> target = NewVideoFrame(64, 48);
    ASSERT_EQ(parent->Seek(0, nullptr), S_OK);
    ASSERT_EQ(parent->Prepare(target.Get()), S_OK);
    ASSERT_EQ(parent->Render(target.Get()), S_OK);
    // The clip ends at 10 and its post-roll at 85.
    parent->Seek(200, nullptr);  // far past the post-roll: the child is closed
    const std::vector<std::int32_t>& got = clip->Video()->calls.controls;
    auto has = [&](std::int32_t code) { return std::find(got.begin(), got.end(), code) != got.end(); };
    EXPECT_TRUE(has(MoxControl::kControl_Visible));
    // Looks for the first begin and expects the end right behind it, so no other control may come
    // between the two. The check that a next entry exists must precede reading it.
    const auto begin = std::find(got.begin(), got.end(), MoxControl::kControl_BeginRender);
    ASSERT_NE(begin, got.end());
    ASSERT_NE(begin + 1, got.end());
    EXPECT_EQ(*(begin + 1), MoxControl::kControl_EndRender);
    // Closed must be the last thing a child hears, after every visible and render control.
    EXPECT_EQ(got.back(), MoxControl::kControl_Closed);
}

TEST(RenderBase, ControlAnswersSetIdOnly) {
    Held<CProbeTimeline> owner = Make<CProbeTimeline>();
    CMoxComPtr<IMoxRender> render = VideoOf(owner.timeline.Get());
    GUID id = CLSID_TestColourClip;
    // The argument carries the address of the id as an integer, so 0 stands for a null pointer and
    // is refused in the next check.
    EXPECT_EQ(render->Control(MoxControl::kControl_SetId, reinterpret_cast<std::intptr_t>(&id), nullptr), S_OK);
    EXPECT_EQ(render->Control(MoxControl::kControl_SetId, 0, nullptr), E_POINTER);
    // The codes a parent sends to its children are among these, so E_NOTIMPL is an ordinary answer
    // to them and no sign of a broken render.
    for (std::int32_t code :
         {MoxControl::kControl_FrameBytes, MoxControl::kControl_Visible, MoxControl::kControl_Closed,
          MoxControl::kControl_BeginRender, MoxControl::kControl_EndRender, 0})
        EXPECT_EQ(render->Control(code, 0, nullptr), E_NOTIMPL) << code;
}

TEST(RenderBase, RendersAnswerForTheirOwnerAndTheirKind) {
    Held<CProbeTimeline> owner = Make<CProbeTimeline>();
    CMoxComPtr<IMoxRender> video = VideoOf(owner.timeline.Get());
    CMoxComPtr<IMoxRender> audio = AudioOf(owner.timeline.Get());
    // Through IMoxRender every question lands on the owning timeline.
    CMoxComPtr<IMoxTimelineBase> timeline;
    ASSERT_EQ(video.As(IID_IMoxTimelineBase, &timeline), S_OK);
    EXPECT_EQ(timeline.Get(), owner.timeline.Get());
    CMoxComPtr<IMoxRender> sibling;
    // The video render is asked for the audio kind. It can answer because the question goes to the
    // timeline, which owns both renders.
    ASSERT_EQ(video.As(IID_MoxAudioRender, &sibling), S_OK);
    EXPECT_EQ(sibling.Get(), audio.Get());
    // The render's own side answers its kind and IMoxRender only.
    struct Case {
        CMoxRenderBase* render;
        const GUID* iid;
        HRESULT expected;
    } cases[] = {
        {owner->Video(), &IID_MoxVideoRender, S_OK}, {owner->Video(), &IID_MoxAudioRender, E_NOINTERFACE},
        {owner->Audio(), &IID_MoxAudioRender, S_OK}, {owner->Audio(), &IID_MoxVideoRender, E_NOINTERFACE},
        {owner->Video(), &IID_IMoxRender, S_OK},     {owner->Audio(), &IID_IMoxProperties, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Starts as null, so the check below also shows that a refused question leaves no pointer
        // behind.
        IMoxRender* answer = nullptr;
        // Asks the render itself and bypasses its owner. That is why the audio render refuses
        // IMoxProperties here, although the timeline would answer for it.
        EXPECT_EQ(c.render->NonDelegatingQueryInterface(*c.iid, reinterpret_cast<void**>(&answer)), c.expected);
        EXPECT_EQ(answer != nullptr, c.expected == S_OK);
        if (answer) {
            EXPECT_EQ(answer, static_cast<IMoxRender*>(c.render));
            // A successful query adds a reference; without this release the timeline would outlive
            // the test.
            answer->Release();
        }
    }
    EXPECT_EQ(owner->Video()->NonDelegatingQueryInterface(IID_IMoxRender, nullptr), E_POINTER);
}

TEST(RenderBase, TimelineReleasedWithoutCloseIsDestroyedWithItsClips) {
    // The count is for the whole process, so it is compared with its value before the block and
    // not with zero.
    const std::int32_t before = scombase::ActiveObjectCount().load();
    {
        Held<CMoxTimelineBase> timeline = MakePlain();
        Held<CColourClip> clip = Make<CColourClip>(0xFF00FF00u, std::int16_t{500});
        Place(clip.props(), 1, 0, 10);
        timeline->AppendClip(clip.timeline.Get());
        CMoxComPtr<IMoxFrame> picture = NewVideoFrame(64, 48);
        CMoxComPtr<IMoxFrame> sound = NewAudioFrame(7056);
        for (auto [render, target] : {std::pair{VideoOf(timeline.timeline.Get()), picture.Get()},
                                      std::pair{AudioOf(timeline.timeline.Get()), sound.Get()}}) {
            ASSERT_EQ(render->Seek(0, nullptr), S_OK);
            ASSERT_EQ(render->Prepare(target), S_OK);
            ASSERT_EQ(render->Render(target), S_OK);
        }
        // Queued work may still hold references to the renders; unless it is finished first, the
        // objects could outlive the block and the count would be too high.
        DrainExecutor();
    }
    EXPECT_EQ(scombase::ActiveObjectCount().load(), before);
}

// Each row puts one quantity at a limit where plain 32-bit sums or a division would go wrong: a
// start at the largest integer plus a length of 100, a zero rate, a zero denominator, a numerator
// that any multiplication overflows.
TEST(RenderBase, ExtremePlacementsAndRatesNeitherOverflowNorFail) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        std::int32_t position;
        MoxRange clipRange;
        MoxRational rate;
        std::int32_t seek;
    } cases[] = {
        {"an unbounded clip far out", 1 << 30, MoxCommon::Const::RANGE_INFINITY, {25, 1}, kMax - 2},
        {"a clip at the last position", kMax, {0, 99}, {25, 1}, kMax - 1},
        {"a clip before the start", -kMax, MoxCommon::Const::RANGE_INFINITY, {25, 1}, 0},
        {"a zero frame rate", 0, {0, 99}, {0, 1}, 5},
        {"a zero denominator", 0, {0, 99}, {25, 0}, 5},
        {"a huge frame rate", 0, {0, 99}, {std::numeric_limits<std::int64_t>::max(), 1}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecutorOff synchronous;
        Held<CProbeTimeline> parent = Make<CProbeTimeline>();
        Held<CColourClip> clip = Make<CColourClip>(0xFF00FF00u, std::int16_t{500});
        // Position and range are set directly because the rows need ranges, an unbounded one among
        // them, that are not given as a length.
        clip.props()->SetInt(MoxKey::Render::kRender_Position, c.position);
        clip.props()->SetRange(MoxKey::Render::kRender_RangFrameNumber, c.clipRange);
        parent->AppendClip(clip.timeline.Get());
        parent.props()->SetRational(MoxKey::Render::kRender_Framerate, c.rate);  // recomputes the range: set it after
        parent.props()->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, kMax - 1});
        CMoxComPtr<IMoxFrame> picture = NewVideoFrame(16, 16);
        CMoxComPtr<IMoxFrame> sound = NewAudioFrame(1 << 16);
        for (auto [render, target] : {std::pair{VideoOf(parent.timeline.Get()), picture.Get()},
                                      std::pair{AudioOf(parent.timeline.Get()), sound.Get()}}) {
            EXPECT_EQ(render->Seek(c.seek, nullptr), S_OK);
            // Prepare and Render may fail for such rates and placements, so their results are not
            // checked; what must hold is that Seek and Close succeed and nothing crashes in
            // between.
            render->Prepare(target);
            render->Render(target);
            render->Advance(1, nullptr);
            // From any frame above 0 this goes beyond the largest 32-bit integer: at frame 6 the
            // sum is already 6 too large.
            render->Advance(kMax, nullptr);
            EXPECT_EQ(render->Close(), S_OK);
        }
    }
}
