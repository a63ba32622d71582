// The property service's hooks (vetoes and how they are reported), null keys, the
// wrapped blob, interface values and a service without a store.
#include <gtest/gtest.h>
#include <functional>
#include "ServiceTestObject.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

namespace {

const wchar_t* const kKey = L"Test.Key";
// This is a failure code different from MOX_E_VETOED, so a test can tell whether the service
// passed the hook's result on or replaced it.
constexpr HRESULT kVeto = MakeHResult(0x80041234u);

using Operation = std::function<HRESULT(CMoxService&)>;
// The call is kept as a function, so a table of different operations can run on one service in a
// single loop. The name identifies the case when it fails.
struct OperationCase {
    const char* name;
    Operation operation;
};

// GetValue hands back the hook's own code, while the typed reads GetInt and GetRange turn it into
// MOX_E_VETOED.
TEST(ServiceHooks, ReadVetoIsReportedPerOperationKind) {
    auto service = MakeService();
    // A value has to exist first; otherwise a failed read could merely mean that the key is
    // absent.
    ASSERT_EQ(service->SetInt(kKey, 4), S_OK);
    service->vetoGet = kVeto;
    std::int32_t i = 0;
    MoxRange r{};
    CMoxValue v;
    EXPECT_EQ(service->GetValue(kKey, &v), kVeto);  // unchanged
    EXPECT_EQ(service->GetInt(kKey, &i), MOX_E_VETOED);
    EXPECT_EQ(service->GetRange(kKey, &r), MOX_E_VETOED);
    // The stored value is 4, so 0 shows that a vetoed read leaves the caller's variable alone.
    EXPECT_EQ(i, 0);
}

// The result depends on the path taken: SetRange and SetBlob run the before hook themselves and
// report MOX_E_VETOED, whereas SetValue returns the hook's code as it is. None of the four refused
// writes counts as a change.
TEST(ServiceHooks, WriteVetoIsReportedPerOperationKind) {
    auto service = MakeService();
    service->vetoSet = kVeto;
    const MoxBlob blob;
    EXPECT_EQ(service->SetValue(kKey, CMoxValue(1)), kVeto);
    EXPECT_EQ(service->SetInt(kKey, 1), kVeto);  // through SetValue: unchanged
    EXPECT_EQ(service->SetRange(kKey, MoxRange{0, 1}), MOX_E_VETOED);
    EXPECT_EQ(service->SetBlob(kKey, blob), MOX_E_VETOED);
    EXPECT_EQ(service->GetChangeCount(), 0);
}

TEST(ServiceHooks, DeleteVetoKeepsTheValue) {
    auto service = MakeService();
    ASSERT_EQ(service->SetInt(kKey, 4), S_OK);
    service->vetoDelete = kVeto;
    EXPECT_EQ(service->DeleteValue(kKey), kVeto);
    // The read hook has no veto set, so this read shows what the store still holds.
    std::int32_t i = 0;
    EXPECT_EQ(service->GetInt(kKey, &i), S_OK);
    EXPECT_EQ(i, 4);
}

// SetRange and SetBlob call OnBeforeSet before they look at the key, so an override of that hook
// can be reached by a write whose key is null. The other writes in the table refuse the key
// without calling it.
TEST(ServiceNullKey, TypedWritesRefuseIt) {
    auto service = MakeService();
    const MoxBlob blob;
    const OperationCase cases[] = {
        {"SetInt", [](CMoxService& s) { return s.SetInt(nullptr, 1); }},
        {"SetInt64", [](CMoxService& s) { return s.SetInt64(nullptr, 1); }},
        {"SetString", [](CMoxService& s) { return s.SetString(nullptr, L"x"); }},
        {"SetDouble", [](CMoxService& s) { return s.SetDouble(nullptr, 1.0); }},
        {"SetSize",
         [](CMoxService& s) {
             return s.SetSize(nullptr, MoxSize{1, 1});
         }},
        {"SetGuid", [](CMoxService& s) { return s.SetGuid(nullptr, GUID{}); }},
        {"SetRational",
         [](CMoxService& s) {
             return s.SetRational(nullptr, MoxRational{1, 1});
         }},
        {"SetInterface", [](CMoxService& s) { return s.SetInterface(nullptr, nullptr); }},
        {"SetRange",
         [](CMoxService& s) {
             return s.SetRange(nullptr, MoxRange{0, 1});
         }},
    };
    // One service runs the whole table, so the counter checked next is the sum over all its cases.
    for (const OperationCase& c : cases) EXPECT_EQ(c.operation(*service.Get()), E_INVALIDARG) << c.name;
    EXPECT_EQ(service->beforeSetCalls, 1);  // SetRange's outer hook only
    EXPECT_EQ(service->SetBlob(nullptr, blob), E_INVALIDARG);
    EXPECT_EQ(service->beforeSetCalls, 2);  // the blob's before hook ran first
    EXPECT_EQ(service->GetChangeCount(), 0);
}

// SetBlob puts the blob in a CMoxValue and stores that inside another, so GetValue shows the
// wrapper's type name. GetBlob undoes the wrapping and gives the bytes back.
TEST(ServiceValues, BlobIsStoredWrappedAndReadsBack) {
    auto service = MakeService();
    const std::uint8_t bytes[] = {9, 8, 7, 6};
    ASSERT_EQ(service->SetBlob(kKey, MoxBlob(bytes, 4, true)), S_OK);
    CMoxValue stored;
    ASSERT_EQ(service->GetValue(kKey, &stored), S_OK);
    EXPECT_EQ(stored.GetTypeName(), L"CMoxValue");
    MoxBlob back;
    ASSERT_EQ(service->GetBlob(kKey, &back), S_OK);
    // The size must be confirmed before index 3 is read, hence ASSERT and not EXPECT.
    ASSERT_EQ(back.uDataSize, 4u);
    EXPECT_EQ(back.pData[3], 6);
}

TEST(ServiceValues, Int64TravelsAsLongLong) {
    auto service = MakeService();
    // The number needs 41 bits. Cut to 32 it would come back as 0x456789AB, so a narrowing step on
    // either path is noticed.
    const std::int64_t big = 0x123456789ABLL;
    ASSERT_EQ(service->SetInt64(kKey, big), S_OK);
    CMoxValue stored;
    ASSERT_EQ(service->GetValue(kKey, &stored), S_OK);
    EXPECT_EQ(stored.GetTypeName(), L"long long");
    std::int64_t back = 0;
    ASSERT_EQ(service->GetInt64(kKey, &back), S_OK);
    EXPECT_EQ(back, big);
}

// The store owns one reference from SetInterface until RemoveValue, and GetInterface adds another
// that belongs to the caller.
TEST(ServiceValues, InterfaceValueHoldsOneReferenceWhileStored) {
    auto service = MakeService();
    auto other = MakeService(false);
    IUnknown* unknown = other->GetNonDelegatingUnknown();
    unknown->AddRef();
    // Release returns the count that remains, so an AddRef and Release pair reads the current
    // count without changing it. The same pair is used twice more below.
    const ULONG base = unknown->Release();
    ASSERT_EQ(service->SetInterface(kKey, unknown), S_OK);
    unknown->AddRef();
    EXPECT_EQ(unknown->Release(), base + 1);
    IUnknown* back = nullptr;
    ASSERT_EQ(service->GetInterface(kKey, &back), S_OK);
    EXPECT_EQ(back, unknown);
    // This gives back the reference from GetInterface. Without it the last check would find base +
    // 1 even though the store had let go.
    back->Release();
    ASSERT_EQ(service->RemoveValue(kKey), S_OK);
    unknown->AddRef();
    EXPECT_EQ(unknown->Release(), base);
}

// Without a store, reads, writes, copies and removals alike return E_UNEXPECTED, including calls
// that pass the service itself as the other side.
TEST(ServiceWithoutStore, EveryPropertyOperationFailsCleanly) {
    auto service = MakeService(false);  // Init never ran: no store
    std::int32_t i = 0;
    wchar_t text[8] = {};
    CMoxValue v;
    IMoxProperties* props = nullptr;
    const MoxBlob blob;
    const OperationCase cases[] = {
        {"SetValue", [](CMoxService& s) { return s.SetValue(kKey, CMoxValue(1)); }},
        {"GetValue", [&](CMoxService& s) { return s.GetValue(kKey, &v); }},
        {"DeleteValue", [](CMoxService& s) { return s.DeleteValue(kKey); }},
        {"GetCount", [&](CMoxService& s) { return s.GetCount(&i); }},
        {"SetInt", [](CMoxService& s) { return s.SetInt(kKey, 1); }},
        {"GetInt", [&](CMoxService& s) { return s.GetInt(kKey, &i); }},
        {"GetString", [&](CMoxService& s) { return s.GetString(kKey, text, 8); }},
        {"SetRange",
         [](CMoxService& s) {
             return s.SetRange(kKey, MoxRange{0, 1});
         }},
        {"SetBlob", [&](CMoxService& s) { return s.SetBlob(kKey, blob); }},
        {"CopyAllTo", [](CMoxService& s) { return s.CopyAllTo(&s); }},
        {"CopyValueTo", [](CMoxService& s) { return s.CopyValueTo(&s, kKey, 0); }},
        {"RemoveValue", [](CMoxService& s) { return s.RemoveValue(kKey); }},
        {"SetArray8",
         [](CMoxService& s) {
             return s.SetArray8(kKey, {1, 2});
         }},
        {"GetProperties", [&](CMoxService& s) { return s.GetProperties(&props); }},
        {"SetProperties", [](CMoxService& s) { return s.SetProperties(&s); }},
    };
    for (const OperationCase& c : cases) EXPECT_EQ(c.operation(*service.Get()), E_UNEXPECTED) << c.name;
    // GetProperties must leave the pointer null when it fails, and GetChangeCount can still be
    // called without a store and gives 0.
    EXPECT_EQ(props, nullptr);
    EXPECT_EQ(service->GetChangeCount(), 0);
}

}  // namespace
