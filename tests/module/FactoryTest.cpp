// DllGetClassObject, CFactory and DllCanUnloadNow over a test class table: result
// codes, untouched outs, aggregation, and no object left alive after a failed query.
#include <gtest/gtest.h>
#include <atomic>
#include "TestTable.h"
#include "mox/MoxGuids.h"
#include "server/ModuleState.h"
#include "server/Server.h"

namespace {

using moxserver::ServerGetClassObject;
using moxtest::kTestTable;
// A non-null marker that is only compared, never followed: it tells an out parameter left alone
// from one set to null.
void* const kUntouched = reinterpret_cast<void*>(0x5A5A);

// The count belongs to the whole module, so the tests compare it with a value taken beforehand
// instead of with zero.
std::int32_t Live() { return scombase::ActiveObjectCount().load(); }

// The caller owns the one reference of the returned factory and must release it, or the live count
// stays raised for the tests that follow.
IClassFactory* Factory(REFCLSID clsid = CLSID_TestThing) {
    void* out = nullptr;
    EXPECT_EQ(ServerGetClassObject(kTestTable, clsid, IID_IClassFactory, &out), S_OK);
    return static_cast<IClassFactory*>(out);
}

// An outer object that counts what reaches it.
struct CountingOuter : IUnknown {
    // Refuses every interface, so an aggregated object's query that is forwarded here fails and
    // shows up in the count.
    HRESULT QueryInterface(REFIID, void** out) override {
        ++queries;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, which lets the tests keep this object on the stack.
    ULONG Release() override { return --refs; }
    int queries = 0;
    // Starts at 1 for the test's own reference; anything above that was added through the
    // aggregated object.
    ULONG refs = 1;
};

TEST(GetClassObject, ChecksTheInterfaceBeforeTheClass) {
    struct Case {
        const GUID* clsid;
        const IID* iid;
        HRESULT hr;
    };
    // The fourth case is wrong in both ways, an absent class and an unsupported interface. Its
    // E_NOINTERFACE proves the order of the checks, since the third case shows what the absent
    // class alone returns.
    const Case cases[] = {
        {&CLSID_TestThing, &IID_IUnknown, S_OK},
        {&CLSID_TestThing, &IID_IClassFactory, S_OK},
        {&CLSID_MoxSourceTimeline, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_MoxSourceTimeline, &IID_ITestThing, E_NOINTERFACE},
        {&CLSID_TestThing, &IID_ITestThing, E_NOINTERFACE},
    };
    const std::int32_t before = Live();
    for (const Case& c : cases) {
        void* out = kUntouched;
        EXPECT_EQ(ServerGetClassObject(kTestTable, *c.clsid, *c.iid, &out), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(Live(), before + 1);  // a factory counts as a live object
            EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
        } else {
            EXPECT_EQ(out, kUntouched);
        }
    }
    EXPECT_EQ(ServerGetClassObject(kTestTable, CLSID_TestThing, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(Live(), before);
}

TEST(Factory, AnswersItsTwoInterfacesAndCountsReferences) {
    IClassFactory* factory = Factory();
    void* out = kUntouched;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, factory);
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, &out), S_OK);
    // Unlike ServerGetClassObject, which leaves the out parameter alone on failure, the factory's
    // own query sets it to null.
    EXPECT_EQ(factory->QueryInterface(IID_ITestThing, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // One reference from creation and two from the successful queries make 3, so this one is the
    // fourth; the refused queries added none. The four releases below then end the factory.
    EXPECT_EQ(factory->AddRef(), 4u);
    for (ULONG expected : {3u, 2u, 1u, 0u}) EXPECT_EQ(factory->Release(), expected);
}

TEST(Factory, CreateInstanceResultsAndOuts) {
    IClassFactory* factory = Factory();
    IClassFactory* failing = Factory(CLSID_TestFailing);
    CountingOuter outer;
    // Taken after both factories exist, because they count as live objects themselves.
    const std::int32_t baseline = Live();
    struct Case {
        IClassFactory* factory;
        IUnknown* outer;
        const IID* iid;
        HRESULT hr;
        // True where the call is expected to set the out parameter to null, false where it must
        // leave the marker in place.
        bool touched;
    };
    // The first case asks for an aggregated object through an interface other than IUnknown, which
    // is refused. The last one asks correctly for IUnknown, so the error it gets is the failing
    // class's own, passed on unchanged.
    const Case cases[] = {
        {factory, &outer, &IID_ITestThing, CLASS_E_NOAGGREGATION, false},
        {factory, nullptr, &IID_IMoxRender, E_NOINTERFACE, true},  // the new object is destroyed again
        {failing, nullptr, &IID_ITestThing, E_ACCESSDENIED, false},
        {failing, &outer, &IID_IUnknown, E_ACCESSDENIED, false},
    };
    for (const Case& c : cases) {
        void* out = kUntouched;
        EXPECT_EQ(c.factory->CreateInstance(c.outer, *c.iid, &out), c.hr);
        EXPECT_EQ(out, c.touched ? nullptr : kUntouched);
        EXPECT_EQ(Live(), baseline) << "no object may be left alive";
    }
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestThing, nullptr), E_POINTER);
    ITestThing* thing = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->Answer(), 42);
    EXPECT_EQ(Live(), baseline + 1);
    EXPECT_EQ(thing->Release(), 0u);  // the creation reference was dropped: ours was the only one
    EXPECT_EQ(Live(), baseline);
    factory->Release();
    failing->Release();
}

TEST(Factory, AggregatedObjectForwardsToItsOuter) {
    IClassFactory* factory = Factory();
    CountingOuter outer;
    IUnknown* inner = nullptr;
    // Aggregation has to ask for IUnknown. The pointer that comes back keeps its own count, so the
    // outer object still stands at 1 after this call.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    // The aggregated object does not need its factory any more. Releasing it here also keeps it
    // out of the live count compared below.
    factory->Release();
    ITestThing* thing = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);  // non-delegating
    EXPECT_EQ(outer.refs, 2u);  // the reference for `thing` went to the outer object
    void* other = nullptr;
    EXPECT_EQ(thing->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    // Exactly one query arrived: the one made through thing. The earlier one through inner was
    // answered by the object itself.
    EXPECT_EQ(outer.queries, 1);
    thing->AddRef();
    EXPECT_EQ(outer.refs, 3u);
    thing->Release();
    thing->Release();
    // The count went 2, 3, 2, 1, so every reference taken through thing is given back before inner
    // is released.
    EXPECT_EQ(outer.refs, 1u);
    const std::int32_t before = Live();
    EXPECT_EQ(inner->Release(), 0u);  // only the non-delegating side ends the object
    EXPECT_EQ(Live(), before - 1);
}

TEST(CanUnloadNow, FollowsTheLockAndTheLiveObjects) {
    // Needs a module with no live object and no lock, so a reference leaked by an earlier test in
    // the same process stops this one here.
    ASSERT_EQ(moxserver::ServerCanUnloadNow(), S_OK);
    IClassFactory* factory = Factory();
    EXPECT_EQ(moxserver::ServerCanUnloadNow(), S_FALSE);  // the factory is alive
    ITestThing* thing = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);
    // The lock belongs to the module, not to this factory, and so outlasts the release on the next
    // line.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(moxserver::ServerCanUnloadNow(), S_FALSE);  // the object is alive
    thing->Release();
    EXPECT_EQ(moxserver::ServerCanUnloadNow(), S_FALSE);  // nothing alive, but locked
    factory = Factory();
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);  // any factory of the module may unlock
    // Released before the final check, since this factory alone would keep the answer at S_FALSE.
    factory->Release();
    EXPECT_EQ(moxserver::ServerLockCount().load(), 0);
    EXPECT_EQ(moxserver::ServerCanUnloadNow(), S_OK);
}

}  // namespace
