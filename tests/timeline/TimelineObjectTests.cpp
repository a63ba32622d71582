// The timeline object: its primary slot order, the interface table, renders before
// the render framework, iteration with the cursor property, the information hooks,
// the defaults written by Init, and a timeline without a store.
#include <gtest/gtest.h>
#include <cstring>
#include "TimelineFixture.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxResults.h"

namespace {

using namespace MoxKey;

// The vtable slot of a virtual member function (Itanium: 1 + byte offset).
template <class P>
long SlotOf(P member) {
    // A pointer to member takes two words under this ABI, and for a virtual function the first
    // holds 1 plus the byte offset in the table. With 8-byte pointers a word of 41 gives (41 - 1)
    // / 8 = slot 5. The static_assert stops the build where the representation has another size.
    std::uintptr_t words[2];
    static_assert(sizeof(member) == sizeof(words));
    std::memcpy(words, &member, sizeof(words));
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

// Slots 0 to 2 are the non-delegating operations and 3 and 4 the destructor, so the class's own
// functions begin at 5. Code that calls through the table depends on these numbers: a virtual
// function inserted in the middle shifts each one after it, and the rows from that point on fail.
TEST(TimelineSlots, PrimaryTableKeepsTheContractOrder) {
    using T = CMoxTimelineBase;
    // Three non-delegating operations, the destructor (two entries here), then ours.
    const std::pair<long, long> slots[] = {
        {SlotOf(&T::SyncClipFormats), 5},
        {SlotOf(&T::IsPlainTimeline), 6},
        {SlotOf(&T::OnSourceSize), 7},
        {SlotOf(&T::OnSourceTotalFrameCount), 8},
        {SlotOf(&T::OnSourceFramerate), 9},
        {SlotOf(&T::OnSourceExtra), 10},
        {SlotOf(&T::OnSourceSampleRate), 11},
        {SlotOf(&T::OnSourceBitsPerSample), 12},
        {SlotOf(&T::OnSourceChannels), 13},
        {SlotOf(&T::OnSourceRangeFrameNumber), 14},
        {SlotOf(&T::OnRenderSize), 15},
        {SlotOf(&T::OnRenderRegion), 16},
        {SlotOf(&T::OnRenderPosition), 17},
        {SlotOf(&T::OnRenderTotalFrameCount), 18},
        {SlotOf(&T::OnRenderRangeFrameNumber), 19},
        {SlotOf(&T::OnRenderFramerate), 20},
        {SlotOf(&T::OnRenderSampleRate), 21},
        {SlotOf(&T::OnRenderBitsPerSample), 22},
        {SlotOf(&T::OnRenderChannels), 23},
        {SlotOf(&T::OnMotionURI), 24},
        {SlotOf(&T::OnTransitionID), 25},
        {SlotOf(&T::OnTransitionRangeTime), 26},
        {SlotOf(&T::OnBaseName), 27},
        {SlotOf(&T::OnBaseLevel), 28},
        {SlotOf(&T::OnCustom28), 29},
        {SlotOf(&T::OnCustom29), 30},
        {SlotOf(&T::OnCustom30), 31},
        {SlotOf(&T::SetRendersDirty), 32},
    };
    // Row i belongs to slot i + 5, so the first failing row shows where the order breaks.
    for (std::size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i].first, slots[i].second) << "row " << i;
}

TEST(TimelineInterfaces, AnswersItsIdentifiersAndRefusesOthers) {
    TimelinePtr t = MakeTimeline();
    const GUID answered[] = {IID_IMoxTimelineBase, IID_IMoxClonable,   IID_IMoxTimelineInfo, IID_IMoxIterator,
                             IID_IMoxService,      IID_IMoxProperties, IID_IUnknown};
    // A successful query hands out a reference, which is released at once so that the loop leaves
    // the timeline's count as it was.
    for (const GUID& iid : answered) {
        void* out = nullptr;
        ASSERT_EQ(t->QueryInterface(iid, &out), S_OK);
        ASSERT_NE(out, nullptr);
        static_cast<IUnknown*>(out)->Release();
    }
    // Starts as a non-null dummy so that the check below proves a refused query clears the output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(t->QueryInterface(IID_IMoxSource, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(t->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);
    IMoxIterator* iterator = nullptr;
    ASSERT_EQ(t->GetIterator(&iterator), S_OK);
    // The timeline is its own iterator, so callers that ask for one share a single cursor. The
    // reference that came with it still has to be released.
    EXPECT_EQ(iterator, static_cast<IMoxIterator*>(t.Get()));
    iterator->Release();
}

TEST(TimelineRenders, RendersAreMadeOnceAndAnswerThroughQueryInterface) {
    TimelinePtr t = MakeTimeline();
    // Asking for neither render is an error, but either pointer alone may be null, as the later
    // call for video only shows.
    EXPECT_EQ(t->GetRenders(nullptr, nullptr), E_FAIL);
    IMoxRender* audio = nullptr;
    IMoxRender* video = nullptr;
    ASSERT_EQ(t->GetRenders(&audio, &video), S_OK);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_NE(audio, video);
    IMoxRender* again = nullptr;
    ASSERT_EQ(t->GetRenders(nullptr, &again), S_OK);
    // The second request must return the same object, not a new one. It adds a reference too,
    // hence the release that follows.
    EXPECT_EQ(again, video);
    again->Release();
    void* queried = nullptr;
    ASSERT_EQ(t->QueryInterface(IID_MoxVideoRender, &queried), S_OK);
    // The comparison is on raw addresses: the query must hand out the very render that GetRenders
    // returned.
    EXPECT_EQ(queried, static_cast<void*>(video));
    static_cast<IMoxRender*>(queried)->Release();
    // A render's IUnknown operations land on its timeline.
    CMoxComPtr<IMoxTimelineBase> owner;
    // The render has no separate identity. Asking it for the timeline interface must give the
    // owning timeline, and the addresses are compared as void pointers to require the same
    // interface of the same object.
    ASSERT_EQ(audio->QueryInterface(IID_IMoxTimelineBase, owner.OutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(owner.Get()), static_cast<void*>(static_cast<IMoxTimelineBase*>(t.Get())));
    // These balance the two references from the first GetRenders call.
    audio->Release();
    video->Release();
}

struct IterationFixture : ::testing::Test {
    void SetUp() override {
        parent = MakeTimeline();
        for (std::int32_t i = 0; i < 3; ++i) {
            // Positions 0, 100 and 200 on one level make the set order equal to the order in
            // clips, so an index means the same clip in both.
            clips.push_back(MakeClip(1, i * 100));
            parent->AppendClip(AsBase(clips.back()));
        }
    }
    // Releases the reference that came with Current and returns the bare address, which is meant
    // for comparison only. The clips vector keeps the objects alive. The result is null when the
    // cursor points at no clip.
    IUnknown* CurrentClip() {
        CMoxPtr<IUnknown> current = parent->Current();
        if (current.Get()) current.Get()->Release();
        return current.Get();
    }
    TimelinePtr parent;
    std::vector<TimelinePtr> clips;
};

// The cursor is an index. With three clips the last valid one is 2; the final Next fails but still
// moves it to 3, where Current yields null.
TEST_F(IterationFixture, WalkYieldsSetOrderAndLeavesTheCursorPastTheEnd) {
    ASSERT_EQ(parent->First(), S_OK);
    EXPECT_EQ(CurrentClip(), Identity(clips[0]));
    ASSERT_EQ(parent->Next(), S_OK);
    EXPECT_EQ(CurrentClip(), Identity(clips[1]));
    ASSERT_EQ(parent->Next(), S_OK);
    EXPECT_EQ(CurrentClip(), Identity(clips[2]));
    EXPECT_EQ(parent->Next(), E_FAIL);
    EXPECT_EQ(IntOf(parent.Get(), kIteratorCurrentKey), 3);
    EXPECT_EQ(CurrentClip(), nullptr);
}

// The position of the walk lives in the property store, so anyone can move it with SetInt. An
// index outside the set, such as -1, is accepted and simply makes Current yield null.
TEST_F(IterationFixture, CursorIsAnOrdinaryProperty) {
    // A baseline taken after the setup, so that only the steps below are counted.
    const std::int32_t before = parent->GetChangeCount();
    ASSERT_EQ(parent->SetInt(kIteratorCurrentKey, 1), S_OK);
    EXPECT_EQ(CurrentClip(), Identity(clips[1]));
    ASSERT_EQ(parent->SetInt(kIteratorCurrentKey, -1), S_OK);
    EXPECT_EQ(CurrentClip(), nullptr);
    parent->First();
    // The three changes are the two sets above and the cursor write made by First.
    EXPECT_EQ(parent->GetChangeCount(), before + 3);
}

// On an empty timeline First fails before it writes the cursor, so the property does not exist
// afterwards. Current and Next must cope with the missing value: one yields null, the other
// E_FAIL.
TEST(Iteration, FirstOnAnEmptyTimelineCreatesNoCursor) {
    TimelinePtr t = MakeTimeline();
    EXPECT_EQ(t->First(), E_FAIL);
    CMoxComPtr<IMoxProperties> store;
    t->GetProperties(store.Out());
    CMoxValue cursor;
    EXPECT_LT(store->GetValue(kIteratorCurrentKey, &cursor), 0);
    EXPECT_EQ(t->Current().Get(), nullptr);
    EXPECT_EQ(t->Next(), E_FAIL);
}

TEST(TimelineInfo, HooksAreTrivial) {
    TimelinePtr t = MakeTimeline();
    EXPECT_EQ(t->TranslateIn(42), 42);
    EXPECT_EQ(t->TranslateOut(42), 42);
    EXPECT_EQ(t->GetInfo(), S_OK);
    EXPECT_EQ(t->Refresh(), S_OK);
    EXPECT_EQ(t->Reserved7(), S_OK);
}

TEST(TimelineDefaults, InitWritesEveryDefault) {
    TimelinePtr t = MakeTimeline();
    namespace C = MoxCommon::Const;
    // Ranges include both ends, so the frame count is end - start + 1; a range of 0 to 9 would
    // give 10.
    const CMoxValue infinite(static_cast<int>(C::RANGE_INFINITY.end - C::RANGE_INFINITY.start + 1));
    const std::pair<const wchar_t*, CMoxValue> rows[] = {
        {Base::kCLSID, CMoxValue(CLSID_MoxTimeline)},
        {Base::kIID, CMoxValue(IID_IMoxTimelineBase)},
        {Base::kLevel, CMoxValue(static_cast<int>(C::TIMELINE_LEVEL_MIN))},
        {Render::kRender_Position, CMoxValue(static_cast<int>(C::FRAMEINDEX_MIN))},
        {Source::kSource_Size, CMoxValue(C::DEFAULT_RENDER_SIZE)},
        {Render::kRender_Size, CMoxValue(C::DEFAULT_RENDER_SIZE)},
        {Source::kSource_RangeFrameNumber, CMoxValue(MoxRange{0, 0})},
        {Render::kRender_RangFrameNumber, CMoxValue(MoxRange{0, 0})},
        {Source::kSource_SampleRate, CMoxValue(44100)},
        {Source::kSource_Channels, CMoxValue(2)},
        {Source::kSource_BitsPerSample, CMoxValue(16)},
        {Source::kSource_HasAudioStream, CMoxValue(1)},
        {Source::kSource_HasVideoStream, CMoxValue(1)},
        {Source::kSource_FileType, CMoxValue(0)},
        {Source::kSource_TotalFrameCount, infinite},
        {Render::kRender_TotalFrameCount, infinite},
        {Source::kSource_Framerate, CMoxValue(MoxRational{25, 1})},
        {Render::kRender_Framerate, CMoxValue(MoxRational{25, 1})},
        {Render::kRender_SampleRate, CMoxValue(44100)},
        {Render::kRender_Channels, CMoxValue(2)},
        {Render::kRender_BitsPerSample, CMoxValue(16)},
        {Render::kRender_Scale, CMoxValue(MoxRational{1, 1})},
        {Render::kRender_RotationAngle, CMoxValue(0.0)},
        {Render::kRender_AnchorPointF, CMoxValue(C::POINTF_ORIGNAL)},
        {Render::kRender_ResizeScale, CMoxValue(C::NO_RESIZE_SCALE)},
        {Transition::kTransition_Enable, CMoxValue(0)},
        {Transition::kTransition_RangeTime, CMoxValue(MoxRange{0, 3000})},
        {Render::kRender_PrepareConcurrency, CMoxValue(1)},
        {Source::kSource_Region, CMoxValue(C::FULL_GRAPHICS_RENDER)},
        {Render::kRender_Region, CMoxValue(C::FULL_GRAPHICS_RENDER)},
        {Render::kRender_BackplayEnable, CMoxValue(0)},
        {Motion::kMotion_Enable, CMoxValue(0)},
        {Motion::kMotion_URI, CMoxValue(std::wstring())},
        {Motion::kMotion_RangeTime, CMoxValue(MoxRange{0, 3500})},
        {Render::kRender_VideoStabilizerEnable, CMoxValue(0)},
        {Render::kRender_Mode, CMoxValue(0)},
        {Render::kRender_AudioEnable, CMoxValue(1)},
        {Render::kRender_VideoEnable, CMoxValue(1)},
    };
    // Type and text are both compared, because the type is part of the default: an integer 0 must
    // not pass for the rotation angle's floating-point 0.0.
    for (const auto& [key, expected] : rows) {
        CMoxValue stored;
        ASSERT_EQ(t->GetValue(key, &stored), S_OK) << key;
        EXPECT_EQ(stored.GetTypeName(), expected.GetTypeName()) << key;
        EXPECT_EQ(stored.GetValueText(), expected.GetValueText()) << key;
    }
    std::int32_t count = 0;
    t->GetCount(&count);
    // An equal count means Init stores nothing beyond these rows, so a new default needs a row
    // here as well.
    EXPECT_EQ(count, static_cast<std::int32_t>(std::size(rows)));
    // Writing the defaults must not count as a change; later tests rely on counting from zero.
    EXPECT_EQ(t->GetChangeCount(), 0);
    EXPECT_TRUE(t->IsPlainTimeline());
}

// Init can be called on a timeline already in use. It gives it a new id, empties the clip set,
// puts changed properties back to their defaults and sets the change count to zero again.
TEST(TimelineDefaults, InitAgainResetsIdentityClipsAndDefaults) {
    TimelinePtr t = MakeTimeline();
    GUID first{}, second{};
    t->GetId(&first);
    // The variable starts as all zeros, so this shows that the first Init really produced an id.
    EXPECT_FALSE(IsEqualGUID(first, GUID{}));
    TimelinePtr clip = MakeClip(1, 0);
    t->AppendClip(AsBase(clip));
    t->SetInt(Render::kRender_Mode, 3);
    ASSERT_EQ(static_cast<IMoxService*>(t.Get())->Init(), S_OK);
    t->GetId(&second);
    EXPECT_FALSE(IsEqualGUID(first, second));
    // Starts at -1 so that the expected 0 can only come from the call.
    std::int32_t clips = -1;
    t->GetClipCount(&clips);
    EXPECT_EQ(clips, 0);
    EXPECT_EQ(IntOf(t.Get(), Render::kRender_Mode), 0);
    EXPECT_EQ(t->GetChangeCount(), 0);
    EXPECT_EQ(t->GetId(nullptr), E_INVALIDARG);
}

// Property access needs the store and reports E_UNEXPECTED without it, while the clip set is kept
// apart from it, so appending and removing still work.
TEST(TimelineWithoutStore, PropertyOperationsFailAndEditingStaysSafe) {
    // Never initialised: no store, as when the store cannot be created.
    auto* raw = new CMoxTimelineBase(nullptr);
    raw->NonDelegatingAddRef();
    TimelinePtr bare = TimelinePtr::Attach(raw);
    std::int32_t value = 0;
    EXPECT_EQ(bare->SetInt(Base::kLevel, 1), E_UNEXPECTED);
    EXPECT_EQ(bare->GetInt(Base::kLevel, &value), E_UNEXPECTED);
    // A timeline without a store does not count as plain, unlike one made ready by Init.
    EXPECT_FALSE(bare->IsPlainTimeline());
    TimelinePtr clip = MakeClip(1, 0);
    EXPECT_EQ(bare->AppendClip(AsBase(clip)), S_OK);
    // The timeline does hold a clip here. First fails because it has nowhere to keep the cursor,
    // and the code differs from the E_FAIL of an empty timeline.
    EXPECT_EQ(bare->First(), E_UNEXPECTED);
    EXPECT_EQ(bare->Current().Get(), nullptr);
    EXPECT_EQ(bare->RemoveClip(AsBase(clip)), S_OK);
}

}  // namespace
