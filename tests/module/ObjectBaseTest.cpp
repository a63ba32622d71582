// scombase::CUnknown: the non-delegating answers, reference counts, the owner, and a
// destructor that calls back into its own object.
#include <gtest/gtest.h>
#include "TestObject.h"

namespace {

using moxtest::CTestThing;

TEST(ObjectBase, NonDelegatingSideAnswersIUnknownOnly) {
    const std::int32_t before = scombase::ActiveObjectCount().load();
    auto* object = new CTestThing(nullptr);
    EXPECT_EQ(scombase::ActiveObjectCount().load(), before + 1);
    EXPECT_EQ(object->GetOwner(), object->GetNonDelegatingUnknown());  // its own owner
    EXPECT_EQ(object->NonDelegatingAddRef(), 1u);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, &out), S_OK);
    auto* unknown = static_cast<IUnknown*>(out);
    EXPECT_EQ(unknown, object->GetNonDelegatingUnknown());
    ITestThing* thing = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->AddRef(), 4u);  // every interface counts on the one object
    EXPECT_EQ(thing->Release(), 3u);
    EXPECT_EQ(thing->Release(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(object->NonDelegatingRelease(), 0u);
    EXPECT_EQ(scombase::ActiveObjectCount().load(), before);
}

// Drops a reference to itself while being destroyed, as an owner does that releases
// an interface of an embedded object which lands back on the owner.
class CReentrant final : public scombase::CUnknown {
public:
    CReentrant() : CUnknown(nullptr) {}
    ~CReentrant() override {
        GetOwner()->AddRef();
        GetOwner()->Release();
        GetOwner()->Release();
    }
};

TEST(ObjectBase, ReleasesDuringDestructionDeleteOnce) {
    auto* object = new CReentrant;
    object->NonDelegatingAddRef();
    EXPECT_EQ(object->NonDelegatingRelease(), 0u);  // ASan reports a second delete
}

}  // namespace
