// The source timeline as a class: its identity, its interfaces and embedded renders,
// and its mouse filters saved into and loaded from its property set.
#include "SourceHost.h"

namespace {

using namespace sourcetest;

// Builds the key of one saved filter, for example kMouseFilter_Prop_2 for index 2. Saving and
// loading both count from 0.
std::wstring FilterKey(int index) { return L"kMouseFilter_Prop_" + std::to_wstring(index); }

CMoxComPtr<IMoxProperties> NewSet() {
    return CMoxComPtr<IMoxProperties>::Attach(MoxCommon::CreateProperties().Detach());
}

/// A plain timeline standing in for a mouse filter, named and placed.
CMoxComPtr<IMoxTimelineBase> NamedClip(const std::wstring& name, std::int32_t position) {
    CMoxComPtr<IMoxTimelineBase> clip = NewPlainTimeline();
    // Without a clip there are no properties to set, so the null pointer is passed on for the
    // caller's own call to fail on.
    if (!clip) return clip;
    CMoxComPtr<IMoxProperties> props = PropsOf(clip.Get());
    props->SetString(MoxKey::Base::kName, name.c_str());
    // The position decides the order of clips inside a timeline, and through it the index under
    // which each one is saved.
    props->SetInt(MoxKey::Render::kRender_Position, position);
    return clip;
}

/// The saved property set of a clip, as GetProperties of the clip hands it out.
CMoxComPtr<IUnknown> SavedProperties(IMoxTimelineBase* clip) {
    // Each step runs only if the one before succeeded. After a failure entry stays null, so the
    // caller stores no filter under its key.
    CMoxComPtr<IMoxService> service;
    CMoxComPtr<IMoxProperties> props;
    CMoxComPtr<IUnknown> entry;
    if (SUCCEEDED(clip->QueryInterface(IID_IMoxService, service.OutVoid())) &&
        SUCCEEDED(service->GetProperties(props.Out())))
        props.As(IID_IUnknown, &entry);
    return entry;
}

std::wstring NameOfEntry(IMoxProperties* set, int index) {
    CMoxComPtr<IUnknown> entry;
    if (FAILED(set->GetInterface(FilterKey(index).c_str(), entry.Out())) || !entry) return L"<none>";
    return GetString(PropsOf(entry.Get()).Get(), MoxKey::Base::kName);
}

// Starts from -1, so a failed call is not mistaken for an empty timeline.
std::int32_t ClipCount(IMoxTimelineBase* timeline) {
    std::int32_t count = -1;
    timeline->GetClipCount(&count);
    return count;
}

// Returns the set that GetProperties hands out, or null if the timeline has no service interface
// or the call fails.
CMoxComPtr<IMoxProperties> SaveProperties(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxService> service;
    CMoxComPtr<IMoxProperties> saved;
    if (SUCCEEDED(timeline->QueryInterface(IID_IMoxService, service.OutVoid()))) service->GetProperties(saved.Out());
    return saved;
}

// Passes on the code of whichever step failed, so a test can check the exact error that
// SetProperties gives.
HRESULT LoadProperties(IMoxTimelineBase* timeline, IMoxProperties* set) {
    CMoxComPtr<IMoxService> service;
    HRESULT hr = timeline->QueryInterface(IID_IMoxService, service.OutVoid());
    return FAILED(hr) ? hr : service->SetProperties(set);
}

using SourceClass = SourceTest;

TEST_F(SourceClass, CarriesItsClassAndInterfaceIdentifiers) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    ASSERT_TRUE(timeline);
    CMoxComPtr<IMoxProperties> props = PropsOf(timeline.Get());
    GUID clsid{}, iid{};
    ASSERT_EQ(props->GetGuid(MoxKey::Base::kCLSID, &clsid), S_OK);
    ASSERT_EQ(props->GetGuid(MoxKey::Base::kIID, &iid), S_OK);
    // The identifiers are read from the property set, which is where a saved timeline carries them
    // for being created again.
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_MoxSourceTimeline));
    EXPECT_TRUE(IsEqualGUID(iid, IID_IMoxTimelineBase));
}

TEST_F(SourceClass, AnswersTheSourceMarkerWhereAPlainTimelineDoesNot) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    CMoxComPtr<IUnknown> marker;
    EXPECT_EQ(timeline->QueryInterface(IID_IMoxSource, marker.OutVoid()), S_OK);
    EXPECT_TRUE(marker);
    CMoxComPtr<IMoxTimelineBase> plain = NewPlainTimeline();
    ASSERT_TRUE(plain);
    CMoxComPtr<IUnknown> none;
    // A refused query must also leave the pointer null, as COM requires, so both the code and the
    // pointer are checked.
    EXPECT_EQ(plain->QueryInterface(IID_IMoxSource, none.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST_F(SourceClass, HandsOutItsEmbeddedRenders) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    // Either output may be null: a caller that wants only one render, or neither, still gets S_OK.
    EXPECT_EQ(timeline->GetRenders(nullptr, nullptr), S_OK);
    Renders renders = RendersOf(timeline.Get());
    ASSERT_TRUE(renders.audio && renders.video);
    EXPECT_NE(renders.audio.Get(), renders.video.Get());
    CMoxComPtr<IMoxRender> video, audio;
    ASSERT_EQ(timeline->QueryInterface(IID_MoxVideoRender, video.OutVoid()), S_OK);
    ASSERT_EQ(timeline->QueryInterface(IID_MoxAudioRender, audio.OutVoid()), S_OK);
    // Compares raw pointers: both ways of asking must reach the same embedded object and not a new
    // render for each request.
    EXPECT_EQ(video.Get(), renders.video.Get());
    EXPECT_EQ(audio.Get(), renders.audio.Get());
    // A render's IUnknown is the timeline's.
    CMoxComPtr<IUnknown> fromRender, fromTimeline;
    ASSERT_EQ(renders.video->QueryInterface(IID_IUnknown, fromRender.OutVoid()), S_OK);
    ASSERT_EQ(timeline->QueryInterface(IID_IUnknown, fromTimeline.OutVoid()), S_OK);
    // COM identity: two interfaces belong to one object exactly when their IUnknown pointers are
    // equal. The renders therefore share the timeline's identity.
    EXPECT_EQ(fromRender.Get(), fromTimeline.Get());
    CMoxComPtr<IMoxTimelineInfo> info;
    ASSERT_EQ(timeline.As(IID_IMoxTimelineInfo, &info), S_OK);
    EXPECT_EQ(info->GetInfo(), S_OK);
}

TEST_F(SourceClass, SavesItsClipsAsMouseFilterEntriesInClipOrder) {
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    // Appended in the reverse of their positions, so that an index following the order of
    // appending would fail: "first" at position 0 must be saved as entry 0 although it was added
    // second.
    ASSERT_EQ(timeline->AppendClip(NamedClip(L"later", 10).Get()), S_OK);
    ASSERT_EQ(timeline->AppendClip(NamedClip(L"first", 0).Get()), S_OK);
    CMoxComPtr<IMoxProperties> saved = SaveProperties(timeline.Get());
    ASSERT_TRUE(saved);
    EXPECT_EQ(NameOfEntry(saved.Get(), 0), L"first");
    EXPECT_EQ(NameOfEntry(saved.Get(), 1), L"later");
    EXPECT_EQ(NameOfEntry(saved.Get(), 2), L"<none>");
    GUID clsid{};
    EXPECT_EQ(saved->GetGuid(MoxKey::Base::kCLSID, &clsid), S_OK);  // the timeline's own keys came too
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_MoxSourceTimeline));

    // The round trip: the saved set goes into a new timeline, and saving that one must give the
    // same names in the same order.
    CMoxComPtr<IMoxTimelineBase> copy = NewSource();
    ASSERT_EQ(LoadProperties(copy.Get(), saved.Get()), S_OK);
    ASSERT_EQ(ClipCount(copy.Get()), 2);
    CMoxComPtr<IMoxProperties> again = SaveProperties(copy.Get());
    EXPECT_EQ(NameOfEntry(again.Get(), 0), L"first");
    EXPECT_EQ(NameOfEntry(again.Get(), 1), L"later");
}

// Each row: the index of the loaded filter that is removed afterwards.
TEST_F(SourceClass, ARemovedFilterNoLongerComesBackFromGetProperties) {
    for (const int removed : {0, 1}) {
        CMoxComPtr<IMoxProperties> set = NewSet();
        // The clip is a temporary that ends with this statement, so from here on the set is what
        // keeps the saved entry alive.
        set->SetInterface(FilterKey(0).c_str(), SavedProperties(NamedClip(L"zero", 0).Get()).Get());
        set->SetInterface(FilterKey(1).c_str(), SavedProperties(NamedClip(L"one", 1).Get()).Get());
        CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
        ASSERT_EQ(LoadProperties(timeline.Get(), set.Get()), S_OK);
        ASSERT_EQ(ClipCount(timeline.Get()), 2);
        CMoxComPtr<IMoxIterator> iterator;
        ASSERT_EQ(timeline->GetIterator(iterator.Out()), S_OK);
        // The iterator has no current clip to rely on before First; one Next then leads to the
        // second clip, at position 1.
        ASSERT_EQ(iterator->First(), S_OK);
        if (removed == 1) {
            ASSERT_EQ(iterator->Next(), S_OK);
        }
        // Attach adds no reference of its own, so current releases the one it takes over when it
        // goes out of scope.
        CMoxComPtr<IUnknown> current = CMoxComPtr<IUnknown>::Attach(iterator->Current().Get());
        CMoxComPtr<IMoxTimelineBase> clip;
        ASSERT_EQ(current.As(IID_IMoxTimelineBase, &clip), S_OK);
        ASSERT_EQ(timeline->RemoveClip(clip.Get()), S_OK);
        CMoxComPtr<IMoxProperties> saved = SaveProperties(timeline.Get());
        // The entries are numbered anew on saving: with entry 0 removed, "one" moves from index 1
        // to index 0.
        EXPECT_EQ(NameOfEntry(saved.Get(), 0), removed == 0 ? L"one" : L"zero");
        // Index 1 was filled in the loaded set, so this catches an old key that was kept and would
        // bring the removed filter back on the next load.
        EXPECT_EQ(NameOfEntry(saved.Get(), 1), L"<none>") << removed;
    }
}

TEST_F(SourceClass, LoadingStopsAtTheFirstMissingEntry) {
    CMoxComPtr<IMoxProperties> set = NewSet();
    set->SetInterface(FilterKey(0).c_str(), SavedProperties(NamedClip(L"zero", 0).Get()).Get());
    // Key 1 is left out on purpose. The gap counts as the end of the list and not as an error: the
    // load returns S_OK with one clip, and entry 2 is not looked at.
    set->SetInterface(FilterKey(2).c_str(), SavedProperties(NamedClip(L"two", 2).Get()).Get());
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    ASSERT_EQ(LoadProperties(timeline.Get(), set.Get()), S_OK);
    EXPECT_EQ(ClipCount(timeline.Get()), 1);
}

TEST_F(SourceClass, LoadsAtMostOneHundredFilters) {
    CMoxComPtr<IMoxProperties> set = NewSet();
    // Entries 0 to 104 exist without a gap, so only the limit can stop the loading. Entries 0 to
    // 99 are taken and the last five are ignored, still with S_OK.
    for (int i = 0; i < 105; ++i)
        set->SetInterface(FilterKey(i).c_str(), SavedProperties(NamedClip(L"f" + std::to_wstring(i), i).Get()).Get());
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    ASSERT_EQ(LoadProperties(timeline.Get(), set.Get()), S_OK);
    EXPECT_EQ(ClipCount(timeline.Get()), 100);
}

TEST_F(SourceClass, AFilterThatCannotBeCreatedStopsTheLoading) {
    CMoxComPtr<IMoxProperties> set = NewSet();
    set->SetInterface(FilterKey(0).c_str(), SavedProperties(NamedClip(L"zero", 0).Get()).Get());
    CMoxComPtr<IMoxProperties> unknown = NewSet();
    // A newly made GUID belongs to no registered class. Both identifiers are present, so it is the
    // creation that fails and not the reading of the entry.
    unknown->SetGuid(MoxKey::Base::kCLSID, MoxCommon::CreateGuid());  // no such class
    unknown->SetGuid(MoxKey::Base::kIID, IID_IMoxTimelineBase);
    set->SetInterface(FilterKey(1).c_str(), unknown.Get());
    set->SetInterface(FilterKey(2).c_str(), SavedProperties(NamedClip(L"two", 2).Get()).Get());
    CMoxComPtr<IMoxTimelineBase> timeline = NewSource();
    // Unlike a missing entry, one that is present but cannot be created makes the load fail.
    EXPECT_EQ(LoadProperties(timeline.Get(), set.Get()), E_INVALIDARG);
    // There is no rollback, and entry 2 is not tried although it is valid, so a caller can be left
    // with a partly loaded timeline after an error.
    EXPECT_EQ(ClipCount(timeline.Get()), 1);  // the filter before the failure stays
}

}  // namespace
