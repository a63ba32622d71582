// The clip set: order, membership, the length computation, lookups by identifier and
// frame range, removal, and the parent link of clips.
#include <gtest/gtest.h>
#include <functional>
#include "TimelineFixture.h"
#include "mox/MoxCommon.h"
#include "mox/MoxResults.h"

namespace {

using namespace MoxKey;

// Builds small timelines, nests clips in them and checks the order, the parent links and the
// length the parent works out from its clips. Many tests start from LengthFixture, whose two clips
// end at frame 199 and so give a total of 200; they change the set and read the total and the
// range again. Values go in by two routes: the setters of a timeline or clip, which can pass a
// change on, and the store returned by GetProperties, which takes a value without that and so
// serves to plant stale or special ones.
TEST(ClipOrder, LevelThenPositionThenAddress) {
    TimelinePtr parent = MakeTimeline();
    struct Place {
        std::int32_t level, position;
    };
    // Level decides before position: the clip at position 0 comes last because its level is 2, and
    // the two on level 1 follow by position, 10 before 50.
    const Place places[] = {{2, 0}, {1, 50}, {1, 10}};
    std::vector<TimelinePtr> clips;
    for (const Place& p : places) {
        clips.push_back(MakeClip(p.level, p.position));
        ASSERT_EQ(parent->AppendClip(AsBase(clips.back())), S_OK);
    }
    const std::vector<IUnknown*> expected = {Identity(clips[2]), Identity(clips[1]), Identity(clips[0])};
    EXPECT_EQ(IterateClips(parent.Get()), expected);
}

TEST(ClipOrder, EqualLevelAndPositionOrderByAddress) {
    TimelinePtr parent = MakeTimeline();
    TimelinePtr a = MakeClip(1, 5), b = MakeClip(1, 5);
    // Appended with b first, so that insertion order alone cannot give the expected result when a
    // has the lower address.
    parent->AppendClip(AsBase(b));
    parent->AppendClip(AsBase(a));
    // Which clip gets the lower address varies from run to run, so the expected order is worked
    // out here.
    const bool aFirst = AsBase(a) < AsBase(b);
    const std::vector<IUnknown*> expected = aFirst ? std::vector<IUnknown*>{Identity(a), Identity(b)}
                                                   : std::vector<IUnknown*>{Identity(b), Identity(a)};
    EXPECT_EQ(IterateClips(parent.Get()), expected);
}

TEST(ClipAppend, SameClipTwiceIsRefusedAndLogged) {
    TimelinePtr parent = MakeTimeline();
    TimelinePtr clip = MakeClip(1, 0);
    ASSERT_EQ(parent->AppendClip(AsBase(clip)), S_OK);
    EXPECT_EQ(parent->AppendClip(AsBase(clip)), MOX_E_CLIPEXISTS);
    // Searching backwards from index 0 can match only at the start, which makes this a prefix
    // test. The source line number after the comma is left open.
    EXPECT_EQ(LastLogLine().rfind(L"Invalid clip, failed to append   [MoxTimelineClips.cpp, ", 0), 0u) << LastLogLine();
    std::int32_t count = -1;
    ASSERT_EQ(parent->GetClipCount(&count), S_OK);
    // The refused append must not leave a second entry behind.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(parent->AppendClip(nullptr), E_INVALIDARG);
    EXPECT_EQ(parent->GetClipCount(nullptr), E_INVALIDARG);
}

TEST(ClipAppend, TimelineCannotNestInsideItself) {
    TimelinePtr root = MakeTimeline(), child = MakeTimeline(), grandchild = MakeTimeline();
    EXPECT_EQ(root->AppendClip(AsBase(root)), E_INVALIDARG);
    ASSERT_EQ(root->AppendClip(AsBase(child)), S_OK);
    ASSERT_EQ(child->AppendClip(AsBase(grandchild)), S_OK);
    // Closes a loop over two levels, so a check of the direct parent alone would not catch it; the
    // next call covers one level.
    EXPECT_EQ(grandchild->AppendClip(AsBase(root)), E_INVALIDARG);
    EXPECT_EQ(child->AppendClip(AsBase(root)), E_INVALIDARG);
    std::int32_t count = -1;
    grandchild->GetClipCount(&count);
    EXPECT_EQ(count, 0);
    // Nothing recursed: a size still travels down the real chain.
    EXPECT_EQ(root->SetSize(Render::kRender_Size, MoxSize{8, 8}), S_OK);
}

TEST(ClipAppend, ClipTakesTheParentRenderFormatAndParent) {
    TimelinePtr parent = MakeTimeline();
    // Set before the append, because the clip takes these values over when it joins.
    parent->SetSize(Render::kRender_Size, MoxSize{640, 360});
    parent->SetInt(Render::kRender_SampleRate, 48000);
    TimelinePtr clip = MakeClip(1, 0);
    ASSERT_EQ(parent->AppendClip(AsBase(clip)), S_OK);
    MoxSize size{};
    ASSERT_EQ(clip->GetSize(Render::kRender_Size, &size), S_OK);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 360);
    EXPECT_EQ(IntOf(clip.Get(), Render::kRender_SampleRate), 48000);
    // The link holds the parent's owner, so it is compared with GetOwner and not with the timeline
    // pointer.
    EXPECT_EQ(clip->GetParent(), parent->GetOwner());
}

// Two clips with a gap at frames 100 to 149. A clip covers its range moved by its position, both
// ends included: the second ends at 150 + 49 = 199, so the total is 200. A failed ASSERT in SetUp
// keeps the test body from running.
struct LengthFixture : ::testing::Test {
    void SetUp() override {
        parent = MakeTimeline();
        first = MakeClip(1, 0, MoxRange{0, 99});     // frames 0..99
        second = MakeClip(1, 150, MoxRange{0, 49});  // frames 150..199
        ASSERT_EQ(parent->AppendClip(AsBase(first)), S_OK);
        ASSERT_EQ(parent->AppendClip(AsBase(second)), S_OK);
    }
    TimelinePtr parent, first, second;
};

TEST_F(LengthFixture, TotalCoversTheLastClipEnd) {
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 200);
    const MoxRange range = RangeOf(parent.Get(), Render::kRender_RangFrameNumber);
    EXPECT_EQ(range.start, 0);
    EXPECT_EQ(range.end, 199);
    EXPECT_EQ(parent->GetChangeCount(), 0);  // written into the store directly
}

TEST_F(LengthFixture, UnboundedClipContributesNothing) {
    // Placed at 500, beyond the other clips, so the total would rise above 200 if its position or
    // range counted.
    TimelinePtr endless = MakeClip(2, 500, MoxCommon::Const::RANGE_INFINITY);
    ASSERT_EQ(parent->AppendClip(AsBase(endless)), S_OK);
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 200);
}

TEST_F(LengthFixture, ClipIdsByFrameRange) {
    GUID firstId{};
    first->GetId(&firstId);
    struct Case {
        MoxRange frames;
        std::size_t count;
    };
    // A clip matches when it shares at least one frame, ends included. 90..149 touches only the
    // first clip, 100..149 is exactly the gap, 199 is the last used frame, and 200 lies past it.
    const Case cases[] = {{{90, 149}, 1}, {{100, 149}, 0}, {{0, 1000}, 2}, {{199, 199}, 1}, {{200, 300}, 0}};
    for (const Case& c : cases) {
        // Starts with one stale identifier, so a count of 0 also shows that the list is replaced
        // and not added to.
        std::vector<GUID> ids{GUID{}};
        ASSERT_EQ(parent->GetClipIds(&c.frames, &ids), S_OK);
        EXPECT_EQ(ids.size(), c.count) << c.frames.start << ".." << c.frames.end;
    }
    std::vector<GUID> ids;
    const MoxRange firstOnly{90, 149};
    parent->GetClipIds(&firstOnly, &ids);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(ids[0], firstId));

    // An end before the start is refused, yet the list is still emptied.
    const MoxRange inverted{10, 9};
    ids.assign(3, GUID{});
    EXPECT_EQ(parent->GetClipIds(&inverted, &ids), E_INVALIDARG);
    EXPECT_TRUE(ids.empty());
}

TEST_F(LengthFixture, ClipByIdFindsOrLeavesOutUntouched) {
    GUID id{};
    second->GetId(&id);
    IMoxTimelineBase* found = nullptr;
    ASSERT_EQ(parent->GetClipById(&id, &found), S_OK);
    EXPECT_EQ(found, AsBase(second));
    // GetClipById hands out a reference of its own, which the caller must release.
    found->Release();
    const GUID stranger = MoxCommon::CreateGuid();
    // A borrowed pointer used as a marker. The failed lookup hands out no reference, so there is
    // nothing to release.
    IMoxTimelineBase* untouched = AsBase(first);
    EXPECT_EQ(parent->GetClipById(&stranger, &untouched), MOX_E_NOTFOUND);
    EXPECT_EQ(untouched, AsBase(first));
}

TEST_F(LengthFixture, RemovingAStrangerFailsButRecomputes) {
    CMoxComPtr<IMoxProperties> store;
    ASSERT_EQ(parent->GetProperties(store.Out()), S_OK);
    store->SetInt(Render::kRender_TotalFrameCount, 999);  // stale on purpose
    TimelinePtr stranger = MakeClip(1, 0);
    EXPECT_EQ(parent->RemoveClip(AsBase(stranger)), E_INVALIDARG);
    EXPECT_EQ(parent->RemoveClip(nullptr), E_INVALIDARG);
    // Reading 200 and not the planted 999 shows that the length was worked out again although both
    // removals failed.
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 200);
}

TEST_F(LengthFixture, RemovingAClipShortensAndForgetsTheParent) {
    ASSERT_EQ(parent->RemoveClip(AsBase(second)), S_OK);
    // Only frames 0..99 are left, so the total is 100 and the inclusive range ends at 99.
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 100);
    EXPECT_EQ(RangeOf(parent.Get(), Render::kRender_RangFrameNumber).end, 99);
    EXPECT_EQ(second->GetParent(), nullptr);
    // A later move of the removed clip stays with the clip.
    EXPECT_EQ(second->SetInt(Base::kLevel, 7), S_OK);
    std::int32_t count = 0;
    parent->GetClipCount(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(LengthFixture, RemoveAllKeepsTheTotal) {
    // Clearing the set does not work out the length again: the total stays at 200 until a
    // notification asks for it.
    ASSERT_EQ(parent->RemoveAllClips(), S_OK);
    std::int32_t count = -1;
    parent->GetClipCount(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 200);
    // Any code is passed by address. The value 1 is accepted with S_OK but leaves the total alone;
    // only the recompute code brings it to 0.
    const std::uint32_t recompute = MoxNotify::kRecomputeLength, other = 1;
    EXPECT_EQ(parent->Notify(&other), S_OK);
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 200);
    EXPECT_EQ(parent->Notify(&recompute), S_OK);
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 0);
    EXPECT_EQ(RangeOf(parent.Get(), Render::kRender_RangFrameNumber).end, -1);  // start - 1
}

// Appends extend the length from what the set held before: after every kind of change
// the total is still the end of the furthest clip.
TEST_F(LengthFixture, EveryChangeLeavesTheTotalAtTheFurthestEnd) {
    // The steps run in order on one timeline, each starting from the state the one before left, so
    // moving or dropping a step changes the totals after it.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::int32_t total;
    };
    TimelinePtr third = MakeClip(1, 120, MoxRange{0, 9});  // frames 120..129
    // In the last step the total left by the cleared set is 500, but the new set ends at frame
    // 129. The result must be 130, so an append may not simply keep the larger of the old total
    // and the new end.
    const Step steps[] = {
        {"remove the last", [&] { parent->RemoveClip(AsBase(second)); }, 100},
        {"append one inside", [&] { parent->AppendClip(AsBase(third)); }, 130},
        {"append the removed one again", [&] { EXPECT_EQ(parent->AppendClip(AsBase(second)), S_OK); }, 200},
        {"move it further", [&] { second->SetInt(Render::kRender_Position, 300); }, 350},
        {"move it back to the start", [&] { second->SetInt(Render::kRender_Position, 0); }, 130},
        {"lengthen it",
         [&] {
             // The clip stands at position 0 by now, so its last frame is 499 and the total 500.
             second->SetRange(Render::kRender_RangFrameNumber, MoxRange{0, 499});
         },
         500},
        {"remove everything (the total stays)", [&] { parent->RemoveAllClips(); }, 500},
        {"append after that", [&] { parent->AppendClip(AsBase(third)); }, 130},
    };
    for (const Step& step : steps) {
        step.change();
        // The step's text names the failing change, since all steps share this one check.
        EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), step.total) << step.what;
    }
}

TEST_F(LengthFixture, OnlyAPlainTimelineComputesItsLength) {
    CMoxComPtr<IMoxProperties> store;
    parent->GetProperties(store.Out());
    // Another class identifier in the store is enough to make the timeline no longer plain.
    // Removing the second clip then leaves 200, where a plain timeline would drop to 100.
    store->SetGuid(Base::kCLSID, MoxCommon::CreateGuid());  // as a derived class does
    EXPECT_FALSE(parent->IsPlainTimeline());
    parent->RemoveClip(AsBase(second));
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 200);
}

TEST_F(LengthFixture, UnboundedOwnRangeStays) {
    CMoxComPtr<IMoxProperties> store;
    parent->GetProperties(store.Out());
    // An unbounded range of the timeline's own must outlast the length computation that RemoveClip
    // starts; a bounded one would end at 99 here.
    store->SetRange(Render::kRender_RangFrameNumber, MoxCommon::Const::RANGE_INFINITY);
    parent->RemoveClip(AsBase(second));
    const MoxRange range = RangeOf(parent.Get(), Render::kRender_RangFrameNumber);
    EXPECT_EQ(range.start, MoxCommon::Const::RANGE_INFINITY.start);
    EXPECT_EQ(range.end, MoxCommon::Const::RANGE_INFINITY.end);
}

TEST(ClipParent, DestroyedParentLeavesNoDanglingLink) {
    // Declared outside the block so that the clip outlives its parent.
    TimelinePtr clip = MakeClip(1, 0);
    {
        TimelinePtr parent = MakeTimeline();
        ASSERT_EQ(parent->AppendClip(AsBase(clip)), S_OK);
    }
    // The parent has to clear the link as it goes, because the clip keeps only what GetParent
    // returns and the position change below must work without a parent.
    EXPECT_EQ(clip->GetParent(), nullptr);
    EXPECT_EQ(clip->SetInt(Render::kRender_Position, 30), S_OK);
    EXPECT_EQ(IntOf(clip.Get(), Render::kRender_Position), 30);
}

TEST(ClipSync, FormatsReachEveryClipOrFailWithoutClips) {
    TimelinePtr parent = MakeTimeline();
    // With no clips there is nothing to pass the formats to, and that is reported as a failure.
    EXPECT_EQ(parent->SyncClipFormats(), E_FAIL);
    TimelinePtr clip = MakeClip(1, 0);
    parent->AppendClip(AsBase(clip));
    CMoxComPtr<IMoxProperties> store;
    parent->GetProperties(store.Out());
    store->SetInt(Render::kRender_Channels, 6);  // not passed on by itself
    // The clip still has its earlier 2 channels, because the write went to the parent's store.
    // SyncClipFormats then brings it to 6.
    EXPECT_EQ(IntOf(clip.Get(), Render::kRender_Channels), 2);
    EXPECT_EQ(parent->SyncClipFormats(), S_OK);
    EXPECT_EQ(IntOf(clip.Get(), Render::kRender_Channels), 6);
}

}  // namespace
