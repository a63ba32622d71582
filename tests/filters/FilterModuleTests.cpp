// The filters module: its exports, registration into the private hive, and a plain
// timeline created through the registry by class identifier.
#include <gtest/gtest.h>
#include "compat/loader.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"

namespace {

using RegisterFn = HRESULT (*)();
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Loads the filters module, looks up its exports by name and registers its classes for the length
// of each test. One test creates timelines by class identifier through MoxCommon and links them;
// the other calls the module's class object export directly. TearDown undoes the registration and
// then unloads the module, so objects made in a test must be gone by the time its body ends.
struct FiltersModule : ::testing::Test {
    void SetUp() override {
        std::string loadError;
        handle = compat::LoadModule(MOX_FILTERS_MODULE, &loadError);
        ASSERT_NE(handle, nullptr) << loadError;
        registerServer = reinterpret_cast<RegisterFn>(compat::ModuleSymbol(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<RegisterFn>(compat::ModuleSymbol(handle, "DllUnregisterServer"));
        getClassObject = reinterpret_cast<GetClassObjectFn>(compat::ModuleSymbol(handle, "DllGetClassObject"));
        ASSERT_TRUE(registerServer && unregisterServer && getClassObject);
        ASSERT_EQ(registerServer(), S_OK);
    }
    void TearDown() override {
        // Either pointer may be null when SetUp stopped early. Unregistering comes first because
        // the function lives in the module being unloaded.
        if (unregisterServer) unregisterServer();
        if (handle) compat::UnloadModule(handle);
    }
    void* handle = nullptr;
    RegisterFn registerServer = nullptr;
    RegisterFn unregisterServer = nullptr;
    GetClassObjectFn getClassObject = nullptr;
};

TEST_F(FiltersModule, PlainTimelineIsCreatedThroughTheRegistry) {
    CMoxComPtr<IMoxTimelineBase> timeline;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_MoxTimeline, nullptr, 0, IID_IMoxTimelineBase, timeline.OutVoid()), S_OK);
    ASSERT_TRUE(timeline);
    CMoxComPtr<IMoxProperties> props;
    ASSERT_EQ(timeline.As(IID_IMoxProperties, &props), S_OK);
    GUID clsid{};
    ASSERT_EQ(props->GetGuid(MoxKey::Base::kCLSID, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_MoxTimeline));
    GUID id{};
    // Each timeline has an identifier of its own besides its class; a zero one would mean that
    // none was assigned.
    ASSERT_EQ(timeline->GetId(&id), S_OK);
    EXPECT_FALSE(IsEqualGUID(id, GUID{}));

    // A second one made the same way is a clip of the first.
    CMoxComPtr<IMoxTimelineBase> clip;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_MoxTimeline, nullptr, 0, IID_IMoxTimelineBase, clip.OutVoid()), S_OK);
    ASSERT_EQ(timeline->AppendClip(clip.Get()), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(timeline->GetClipCount(&count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(FiltersModule, ClassTableAnswersOnlyItsClasses) {
    void* factory = reinterpret_cast<void*>(1);
    // The source timeline's class is not in this module's table, so the export refuses it although
    // the requested interface is a valid one.
    EXPECT_EQ(getClassObject(CLSID_MoxSourceTimeline, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    IClassFactory* timelines = nullptr;
    // A raw pointer that owns one reference, given back by the Release at the end of the test.
    ASSERT_EQ(getClassObject(CLSID_MoxTimeline, IID_IClassFactory, reinterpret_cast<void**>(&timelines)), S_OK);
    CMoxComPtr<IUnknown> object;
    // The factory is asked for the iterator interface directly, which shows that creation is not
    // limited to the timeline interface. The null first argument means no aggregation.
    EXPECT_EQ(timelines->CreateInstance(nullptr, IID_IMoxIterator, object.OutVoid()), S_OK);
    EXPECT_TRUE(object);
    object.Reset();
    timelines->Release();
}

}  // namespace
