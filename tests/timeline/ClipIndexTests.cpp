// The clip set's index: the clips that meet a frame range and the clip of an identifier,
// compared with a walk over every clip, through edits, moves and places that change
// without the clip leaving the set.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>
#include "TimelineFixture.h"

namespace {

using namespace MoxKey;

// What GetClipIds answers, worked out by walking the clips in set order.
std::vector<GUID> Walked(CMoxTimelineBase* parent, const MoxRange& frames) {
    std::vector<GUID> ids;
    // Set order matters here, because SameIds compares the two lists place by place. The pointers
    // are borrowed: IterateClips has already released its own references, so the set must keep the
    // clips alive during the walk.
    for (IUnknown* clip : IterateClips(parent)) {
        CMoxComPtr<IMoxProperties> props;
        clip->QueryInterface(IID_IMoxProperties, props.OutVoid());
        CMoxComPtr<IMoxTimelineBase> base;
        clip->QueryInterface(IID_IMoxTimelineBase, base.OutVoid());
        std::int32_t p = 0;
        MoxRange r{0, -1};
        props->GetInt(Render::kRender_Position, &p);
        props->GetRange(Render::kRender_RangFrameNumber, &r);
        // A range includes its end, so {0, 29} is 30 frames, and {0, -1}, the start value above,
        // is none. The subtraction is done in 64 bits so that extreme ends cannot overflow.
        const std::int64_t n = r.end < r.start ? 0 : std::int64_t{r.end} - r.start + 1;
        GUID id{};
        // A clip at 300 of 30 frames covers 300..329. An empty clip at p passes only when the
        // range holds both p - 1 and p: at 100, {95, 105} meets it (95 <= 99 and 105 >= 100) but
        // {100, 100} does not.
        if (frames.start <= p + n - 1 && frames.end >= p && SUCCEEDED(base->GetId(&id))) ids.push_back(id);
    }
    return ids;
}

std::vector<GUID> Listed(CMoxTimelineBase* parent, const MoxRange& frames) {
    std::vector<GUID> ids;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(parent->GetClipIds(&frames, &ids), S_OK);
    return ids;
}

bool SameIds(const std::vector<GUID>& a, const std::vector<GUID>& b) {
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter b. Order and duplicates count.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const GUID& x, const GUID& y) { return IsEqualGUID(x, y) != 0; });
}

// Every range of a table, and every clip by its identifier, answer as the walk does.
void ExpectIndexMatchesWalk(CMoxTimelineBase* parent, const char* when) {
    SCOPED_TRACE(when);
    const MoxRange ranges[] = {{0, 0},       {5, 5},         {0, 1000},  {95, 105}, {-50, -1},
                               {1999, 2100}, {-100, 100000}, {300, 300}, {10, 9}};
    for (const MoxRange& r : ranges) {
        if (r.start > r.end) continue;
        EXPECT_TRUE(SameIds(Listed(parent, r), Walked(parent, r))) << r.start << ".." << r.end;
    }
    for (IUnknown* clip : IterateClips(parent)) {
        CMoxComPtr<IMoxTimelineBase> base;
        clip->QueryInterface(IID_IMoxTimelineBase, base.OutVoid());
        GUID id{};
        base->GetId(&id);
        CMoxComPtr<IMoxTimelineBase> found;
        // A failure here leaves only this helper; the calling test goes on to its next step.
        ASSERT_EQ(parent->GetClipById(&id, found.Out()), S_OK);
        EXPECT_EQ(found.Get(), base.Get());
    }
}

TEST(ClipIndex, RangesAndIdentifiersAnswerAsAWalkThroughEdits) {
    TimelinePtr parent = MakeTimeline();
    // A fixed seed repeats the same draws in every run. The order in which MakeClip's arguments
    // draw is up to the compiler, so builds may place clips differently.
    std::mt19937 random(24);
    std::vector<TimelinePtr> clips;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 39; a length of 0 gives the range {0, -1}.
        const std::int32_t length = static_cast<std::int32_t>(random() % 40);  // some are empty
        clips.push_back(MakeClip(static_cast<std::int32_t>(random() % 4), static_cast<std::int32_t>(random() % 2000),
                                 MoxRange{0, length - 1}));
        ASSERT_EQ(parent->AppendClip(AsBase(clips.back())), S_OK);
    }
    ExpectIndexMatchesWalk(parent.Get(), "built");
    // The check above has already queried the set, so these moves must reach an index in use. A
    // clip may be drawn more than once, and each moved clip gets 1 to 60 frames, never none.
    for (int i = 0; i < 60; ++i) {  // moves through the clips' own properties
        TimelinePtr& clip = clips[random() % clips.size()];
        clip->SetInt(Render::kRender_Position, static_cast<std::int32_t>(random() % 2000));
        clip->SetRange(Render::kRender_RangFrameNumber, MoxRange{0, static_cast<std::int32_t>(random() % 60)});
        clip->SetInt(Base::kLevel, static_cast<std::int32_t>(random() % 4));
    }
    ExpectIndexMatchesWalk(parent.Get(), "moved");
    // Takes clips 0, 3, 6 up to 297, each once, so every removal finds its clip still in the set
    // and 200 remain.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(parent->RemoveClip(AsBase(clips[static_cast<std::size_t>(i) * 3])), S_OK);
    ExpectIndexMatchesWalk(parent.Get(), "removed");
    GUID gone{};
    // The vector still holds a reference to the removed clip, so it can give its identifier after
    // leaving the set.
    AsBase(clips[0])->GetId(&gone);
    CMoxComPtr<IMoxTimelineBase> found;
    EXPECT_EQ(parent->GetClipById(&gone, found.Out()), static_cast<HRESULT>(0x80060003));
}

TEST(ClipIndex, APlaceThatChangesWithoutLeavingTheSetIsSeen) {
    // inner (a plain timeline at 100) holds leaf [0, 29]; beside is a leaf at 300 of 30 frames.
    struct Case {
        const char* name;
        std::function<void(TimelinePtr& inner, TimelinePtr& leaf, TimelinePtr& beside)> change;
        MoxRange asked;
        // Whether a clip must meet the asked range after the change; before it, the opposite must
        // hold.
        bool found;
    } cases[] = {
        {"a nested timeline grows when a clip joins it",
         [](TimelinePtr& inner, TimelinePtr&, TimelinePtr&) {
             // The late clip covers 40..59 inside inner, which then spans 100..159 in top instead
             // of 100..129, so 150..159 is met only after the change.
             TimelinePtr late = MakeClip(1, 40, MoxRange{0, 19});
             inner->AppendClip(AsBase(late));
         },
         {150, 159},
         true},
        {"a nested timeline shrinks when its clip leaves",
         [](TimelinePtr& inner, TimelinePtr& leaf, TimelinePtr&) { inner->RemoveClip(AsBase(leaf)); },
         {100, 100},
         false},
        {"a derived timeline recounts its range straight into its store on a rate change",
         [](TimelinePtr&, TimelinePtr&, TimelinePtr& beside) {
             CMoxComPtr<IMoxProperties> store;
             beside->GetProperties(store.Out());
             // The range goes into the store, not through the clip's own SetRange: beside now
             // covers 300..499 instead of 300..329, which takes in 450. The unchanged rate set
             // next is the only property set through the clip itself before the query.
             store->SetRange(Render::kRender_RangFrameNumber, MoxRange{0, 199});
             beside->SetRational(Render::kRender_Framerate, RateOf(beside.Get()));  // the same rate
         },
         {450, 450},
         true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimelinePtr top = MakeTimeline();
        TimelinePtr inner = MakeTimeline();
        TimelinePtr leaf = MakeClip(1, 0, MoxRange{0, 29});
        TimelinePtr beside = MakeClip(2, 300, MoxRange{0, 29});
        inner->SetInt(Render::kRender_Position, 100);
        ASSERT_EQ(inner->AppendClip(AsBase(leaf)), S_OK);
        ASSERT_EQ(top->AppendClip(AsBase(inner)), S_OK);
        ASSERT_EQ(top->AppendClip(AsBase(beside)), S_OK);
        EXPECT_EQ(Listed(top.Get(), c.asked).empty(), c.found);  // the index is built before the change
        c.change(inner, leaf, beside);
        const std::vector<GUID> ids = Listed(top.Get(), c.asked);
        // The walk shows that index and properties agree; the fixed expectation after it also
        // catches a change that never reached the properties, where both lists would be equally
        // out of date.
        EXPECT_TRUE(SameIds(ids, Walked(top.Get(), c.asked)));
        EXPECT_EQ(!ids.empty(), c.found);
    }
}

}  // namespace
