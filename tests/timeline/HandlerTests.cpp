// The timeline's property handlers: moves within the parent, the frame-rate change
// and its propagation, the render size passed down, and derived replacements.
#include <gtest/gtest.h>
#include "TimelineFixture.h"
#include "mox/MoxResults.h"

namespace {

using namespace MoxKey;

// Builds the expected walk from clip identities, so it compares directly with what IterateClips
// returns. Pointers in the list avoid copying the smart pointers.
std::vector<IUnknown*> Order(std::initializer_list<const TimelinePtr*> clips) {
    std::vector<IUnknown*> order;
    for (const TimelinePtr* c : clips) order.push_back(Identity(*c));
    return order;
}

struct MoveFixture : ::testing::Test {
    void SetUp() override {
        parent = MakeTimeline();
        a = MakeClip(1, 10, MoxRange{0, 9});  // frames 10..19
        b = MakeClip(1, 20, MoxRange{0, 9});  // frames 20..29
        parent->AppendClip(AsBase(a));
        parent->AppendClip(AsBase(b));
        // The total is one past the last frame in use: b starts at 20 and its range ends at 9, so
        // 20 + 9 + 1 = 30. A failure here ends the setup and keeps the test body from running on a
        // wrong base.
        ASSERT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 30);
    }
    TimelinePtr parent, a, b;
};

// Moving a from 10 to 40 makes it cover frames 40..49. It now sorts behind b, and the total grows
// from 30 to 40 + 9 + 1 = 50.
TEST_F(MoveFixture, PositionChangeResortsAndUpdatesTheTotal) {
    ASSERT_EQ(a->SetInt(Render::kRender_Position, 40), S_OK);
    EXPECT_EQ(IterateClips(parent.Get()), Order({&b, &a}));
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 50);
    EXPECT_EQ(IntOf(a.Get(), Render::kRender_Position), 40);
    // The move must end with the clip linked to its parent again, not only listed in it.
    EXPECT_EQ(a->GetParent(), parent->GetOwner());
}

// Level outranks position: b at level 0 and position 20 comes before a at level 1 and position 10.
TEST_F(MoveFixture, LevelChangeResorts) {
    ASSERT_EQ(b->SetInt(Base::kLevel, 0), S_OK);
    EXPECT_EQ(IterateClips(parent.Get()), Order({&b, &a}));
    EXPECT_EQ(IntOf(b.Get(), Base::kLevel), 0);
}

TEST_F(MoveFixture, RangeChangeUpdatesTheTotal) {
    // With b still at 20, its last frame becomes 20 + 29 = 49 and the total 50. The count checked
    // afterwards shows that the change neither loses b nor adds it twice.
    ASSERT_EQ(b->SetRange(Render::kRender_RangFrameNumber, MoxRange{0, 29}), S_OK);
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_TotalFrameCount), 50);
    std::int32_t count = 0;
    parent->GetClipCount(&count);
    EXPECT_EQ(count, 2);
}

TEST(Moves, WithoutAParentTheValueIsJustStored) {
    TimelinePtr lone = MakeTimeline();
    ASSERT_EQ(lone->SetInt(Base::kLevel, 9), S_OK);
    EXPECT_EQ(IntOf(lone.Get(), Base::kLevel), 9);
    // A store without a parent counts as exactly one change.
    EXPECT_EQ(lone->GetChangeCount(), 1);
}

// A parent whose AppendClip refuses everything once armed: the move reports it per key.
class RefusingParent : public CMoxTimelineBase {
public:
    RefusingParent() : CMoxTimelineBase(nullptr) {}
    // Only appending can be switched off. While refuse is false the call goes to the base class,
    // which lets a test place a clip normally before arming the refusal.
    HRESULT AppendClip(IMoxTimelineBase* clip) override {
        return refuse ? E_ABORT : CMoxTimelineBase::AppendClip(clip);
    }
    bool refuse = false;
};

// A property move takes the clip out of its parent and appends it again, so a refused append
// leaves it outside. Setting the position still returns S_OK in that case, while level and range
// pass on E_ABORT. The value itself is stored for position and level alike.
TEST(Moves, RefusedReappendIsReportedByLevelAndRangeButNotPosition) {
    auto* raw = new RefusingParent();
    // The reference is taken by hand before Init, and Attach then takes it over without adding
    // another.
    raw->NonDelegatingAddRef();
    static_cast<IMoxService*>(raw)->Init();
    CMoxComPtr<RefusingParent> parent = CMoxComPtr<RefusingParent>::Attach(raw);
    TimelinePtr clip = MakeClip(1, 0);
    ASSERT_EQ(parent->AppendClip(AsBase(clip)), S_OK);
    parent->refuse = true;
    EXPECT_EQ(clip->SetInt(Render::kRender_Position, 5), S_OK);
    EXPECT_EQ(IntOf(clip.Get(), Render::kRender_Position), 5);
    std::int32_t count = -1;
    parent->GetClipCount(&count);
    EXPECT_EQ(count, 0);  // left out of the parent's set
    // Not in the set any more and no parent link: the other keys just store now.
    EXPECT_EQ(clip->SetInt(Base::kLevel, 3), S_OK);
    // The clip has to rejoin the parent before each further case. Without the link a set would
    // only store its value and return S_OK, and the refusal would not be reached.
    parent->refuse = false;
    ASSERT_EQ(parent->AppendClip(AsBase(clip)), S_OK);
    parent->refuse = true;
    EXPECT_EQ(clip->SetInt(Base::kLevel, 4), E_ABORT);
    EXPECT_EQ(IntOf(clip.Get(), Base::kLevel), 4);  // written by the handler before the append
    parent->refuse = false;
    ASSERT_EQ(parent->AppendClip(AsBase(clip)), S_OK);
    parent->refuse = true;
    EXPECT_EQ(clip->SetRange(Render::kRender_RangFrameNumber, MoxRange{0, 5}), E_ABORT);
}

// The parent and follower start at the default 25/1, with the parent at position 100. The other
// clip is set to 100/2, the same speed as the 50/1 used later but with a different numerator, so a
// rewrite of its rate would show.
struct RateFixture : ::testing::Test {
    void SetUp() override {
        parent = MakeTimeline();
        parent->SetInt(Render::kRender_Position, 100);
        follower = MakeClip(1, 0);
        other = MakeClip(1, 10);
        parent->AppendClip(AsBase(follower));
        parent->AppendClip(AsBase(other));
        ASSERT_EQ(other->SetRational(Render::kRender_Framerate, MoxRational{100, 2}), S_OK);
    }
    TimelinePtr parent, follower, other;
};

TEST_F(RateFixture, RateChangeRescalesThePositionAndReachesTheClips) {
    // Read after the setup, because setting the rate and placing the clip have already changed the
    // count.
    const std::int32_t otherChanges = other->GetChangeCount();
    ASSERT_EQ(parent->SetRational(Render::kRender_Framerate, MoxRational{50, 1}), S_OK);
    // The position keeps its point in time, so it scales by new rate over old: 100 * 50 / 25 =
    // 200.
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_Position), 200);
    const MoxRational rate = RateOf(parent.Get());
    EXPECT_EQ(rate.num, 50);
    EXPECT_EQ(rate.den, 1);
    EXPECT_EQ(RateOf(follower.Get()).num, 50);
    EXPECT_EQ(RateOf(other.Get()).num, 100);  // already 100/2: not set again
    EXPECT_EQ(other->GetChangeCount(), otherChanges);
}

// The same bad rate goes in twice: through the property set, where the failed notification is
// logged last, and straight into the handler, whose own message then stays the last line.
// Afterwards the rates, position and change count must be as before.
TEST_F(RateFixture, NegativeRateIsRefusedAndNothingChanges) {
    const std::int32_t changes = parent->GetChangeCount();
    EXPECT_EQ(parent->SetRational(Render::kRender_Framerate, MoxRational{-25, 1}), E_INVALIDARG);
    // rfind with a start of 0 can match only at the beginning, so this tests a prefix and leaves
    // the rest of the line open.
    EXPECT_EQ(LastLogLine().rfind(L"Failed to notify listeners(Render.kRender_Framerate:", 0), 0u) << LastLogLine();
    EXPECT_EQ(parent->OnRenderFramerate(Render::kRender_Framerate, CMoxValue(MoxRational{-25, 1})), E_INVALIDARG);
    EXPECT_EQ(LastLogLine().rfind(L"Invalid frame : -25.000  [MoxTimelineHandlers.cpp, ", 0), 0u) << LastLogLine();
    EXPECT_EQ(RateOf(parent.Get()).num, 25);
    EXPECT_EQ(RateOf(follower.Get()).num, 25);
    EXPECT_EQ(IntOf(parent.Get(), Render::kRender_Position), 100);
    EXPECT_EQ(parent->GetChangeCount(), changes);
}

TEST(Rates, ZeroOldRateKeepsThePosition) {
    TimelinePtr t = MakeTimeline();
    CMoxComPtr<IMoxProperties> store;
    t->GetProperties(store.Out());
    // The zero rate goes into the store obtained from GetProperties, not through the timeline's
    // own SetRational. Rescaling from it would mean dividing by zero, so the handler must leave
    // the position at 100.
    store->SetRational(Render::kRender_Framerate, MoxRational{0, 1});
    t->SetInt(Render::kRender_Position, 100);
    ASSERT_EQ(t->SetRational(Render::kRender_Framerate, MoxRational{30, 1}), S_OK);
    EXPECT_EQ(IntOf(t.Get(), Render::kRender_Position), 100);
}

// A clip whose frame-rate slot refuses: its replacement runs through the handler table.
class StubbornClip : public CMoxTimelineBase {
public:
    StubbornClip() : CMoxTimelineBase(nullptr) {}
    // Returns S_OK until armed, so the clip can be set up and appended without trouble. It does
    // not call the base handler.
    HRESULT OnRenderFramerate(const wchar_t*, const CMoxValue&) override { return armed ? E_ABORT : S_OK; }
    bool armed = false;
};

// Both clips share level 1, so their positions decide the order: first at 0 is reached before
// stubborn at 50. That is why first already has the new rate when the refusal comes, while the
// parent keeps its old one. The propagation is not rolled back.
TEST(Rates, RefusingClipStopsThePropagationAndTheSet) {
    TimelinePtr parent = MakeTimeline();
    TimelinePtr first = MakeClip(1, 0);
    auto* raw = new StubbornClip();
    raw->NonDelegatingAddRef();
    static_cast<IMoxService*>(raw)->Init();
    CMoxComPtr<StubbornClip> stubborn = CMoxComPtr<StubbornClip>::Attach(raw);
    stubborn->SetInt(Base::kLevel, 1);
    stubborn->SetInt(Render::kRender_Position, 50);
    parent->AppendClip(AsBase(first));
    parent->AppendClip(static_cast<IMoxTimelineBase*>(raw));
    stubborn->armed = true;
    EXPECT_EQ(parent->SetRational(Render::kRender_Framerate, MoxRational{50, 1}), E_ABORT);
    EXPECT_EQ(LastLogLine().rfind(L"Failed to notify listeners(", 0), 0u) << LastLogLine();
    EXPECT_EQ(RateOf(first.Get()).num, 50);   // handled before the refusal
    EXPECT_EQ(RateOf(parent.Get()).num, 25);  // the service did not store it
}

// Only the root is set. The leaf can get the size only if middle, itself a timeline, hands it on
// to its own clips; sibling covers the direct case.
TEST(Sizes, RenderSizeIsPassedDownTwoLevels) {
    TimelinePtr root = MakeTimeline(), middle = MakeTimeline(), leaf = MakeClip(1, 0), sibling = MakeClip(1, 5);
    middle->AppendClip(AsBase(leaf));
    root->AppendClip(AsBase(middle));
    root->AppendClip(AsBase(sibling));
    ASSERT_EQ(root->SetSize(Render::kRender_Size, MoxSize{1280, 720}), S_OK);
    for (const TimelinePtr* t : {&middle, &leaf, &sibling}) {
        MoxSize size{};
        ASSERT_EQ((*t)->GetSize(Render::kRender_Size, &size), S_OK);
        EXPECT_EQ(size.cx, 1280);
        EXPECT_EQ(size.cy, 720);
    }
}

}  // namespace
