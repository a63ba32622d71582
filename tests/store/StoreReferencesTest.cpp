// Interface values in the store: one reference per stored value, given up on
// overwrite, removal and destruction; GetInterface and copies hand out their own.
#include <gtest/gtest.h>
#include "CountingUnknown.h"
#include "StoreTestUtil.h"
#include "mox/MoxResults.h"

namespace {

TEST(StoreReferences, StoredInterfaceHoldsExactlyOneReference) {
    CountingUnknown a, b;
    auto store = NewStore();
    ASSERT_EQ(store->SetInterface(L"i", &a), S_OK);
    EXPECT_EQ(a.Refs(), 2);
    ASSERT_EQ(store->SetValue(L"j", CMoxValue(CMoxPtr<IUnknown>(&a))), S_OK);
    EXPECT_EQ(a.Refs(), 3);
    ASSERT_EQ(store->SetInterface(L"i", &b), S_OK);  // overwrite gives a's reference up
    EXPECT_EQ(a.Refs(), 2);
    EXPECT_EQ(b.Refs(), 2);
    ASSERT_EQ(store->SetInt(L"j", 1), S_OK);  // so does an integer over it
    EXPECT_EQ(a.Refs(), 1);
    ASSERT_EQ(store->SetInterface(L"k", &a), S_OK);
    ASSERT_EQ(store->RemoveValue(L"k"), S_OK);
    EXPECT_EQ(a.Refs(), 1);
    ASSERT_EQ(store->SetInterface(L"k", &a), S_OK);
    store.Reset();  // destruction releases what is left
    EXPECT_EQ(a.Refs(), 1);
    EXPECT_EQ(b.Refs(), 1);
}

TEST(StoreReferences, ReadsAndCopiesHandOutTheirOwnReferences) {
    CountingUnknown a;
    const auto store = NewStore();
    ASSERT_EQ(store->SetInterface(L"i", &a), S_OK);
    IUnknown* p = nullptr;
    ASSERT_EQ(store->GetInterface(L"i", &p), S_OK);
    EXPECT_EQ(p, &a);
    EXPECT_EQ(a.Refs(), 3);
    p->Release();
    {
        CMoxValue v;
        ASSERT_EQ(store->GetValue(L"i", &v), S_OK);
        EXPECT_EQ(v.PeekInterface(), &a);
        EXPECT_EQ(a.Refs(), 3);
        const auto other = NewStore();
        ASSERT_EQ(store->CopyAllTo(other.Get()), S_OK);
        EXPECT_EQ(a.Refs(), 4);
        ASSERT_EQ(store->CopyValueTo(other.Get(), L"i", 0), S_OK);  // same key: still one
        EXPECT_EQ(a.Refs(), 4);
        ASSERT_EQ(store->CopyAllTo(store.Get()), S_OK);
        EXPECT_EQ(a.Refs(), 4);
    }
    EXPECT_EQ(a.Refs(), 2);
}

// No text ever becomes a pointer: a value that only names an interface in its text
// does not answer GetInterface.
TEST(StoreReferences, TextsNeverAnswerGetInterface) {
    CountingUnknown a;
    const auto store = NewStore();
    const CMoxValue real{CMoxPtr<IUnknown>(&a)};
    const CMoxValue pretenders[] = {
        CMoxValue(real.Text().c_str()),
        CMoxValue::Wrap(real),
        CMoxValue::FromText(real.TypeName(), real.Text()),
    };
    for (const CMoxValue& v : pretenders) {
        ASSERT_EQ(store->SetValue(L"k", v), S_OK);
        IUnknown* p = nullptr;
        EXPECT_EQ(store->GetInterface(L"k", &p), MOX_E_TYPEMISMATCH);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(a.Refs(), 2);
}

TEST(StoreReferences, NullInterfaceIsStoredAsNothing) {
    const auto store = NewStore();
    ASSERT_EQ(store->SetInterface(L"k", nullptr), S_OK);
    IUnknown* p = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(store->GetInterface(L"k", &p), S_OK);
    EXPECT_EQ(p, nullptr);
}

// An object whose last Release writes back into the store that held it.
class CallingBack : public CountingUnknown {
public:
    IMoxProperties* store = nullptr;
    ULONG Release() override {
        const ULONG left = CountingUnknown::Release();
        if (left == 1 && store) store->SetInt(L"released", 1);
        return left;
    }
};

TEST(StoreReferences, ReleaseRunsOutsideTheLock) {
    CallingBack obj;
    const auto store = NewStore();
    obj.store = store.Get();
    ASSERT_EQ(store->SetInterface(L"i", &obj), S_OK);
    ASSERT_EQ(store->RemoveValue(L"i"), S_OK);
    std::int32_t released = 0;
    EXPECT_EQ(store->GetInt(L"released", &released), S_OK);
    ASSERT_EQ(store->SetInterface(L"i", &obj), S_OK);
    ASSERT_EQ(store->SetInt(L"i", 0), S_OK);  // overwrite: same
    EXPECT_EQ(obj.Refs(), 1);
}

}  // namespace
