// The property store: typed round trips, absent keys, insertion order, removal,
// sequences, strings that do not fit, and the copies into another bag.
#include <gtest/gtest.h>
#include <climits>
#include "StoreTestUtil.h"
#include "ValueTestUtil.h"
#include "mox/MoxGuids.h"
#include "mox/MoxResults.h"

namespace {

// Runs the property store through its IMoxProperties interface, with a fresh store in each test so
// that keys cannot leak between them. A test writes under a short key, reads back through the
// matching getter, and checks both the HRESULT and what the output holds afterwards, since failed
// reads have rules for outputs too. Single values and sequences share one set of keys, and the
// later write decides which kind a key answers as. Copy tests aim the store at a recording bag,
// whose callback can fail a write or call back into the source.
constexpr GUID kGuid = compat::MakeGuid("0610B936-8051-4E51-9AC8-FC9F5B2D2FFD");

// Takes the setter and getter as member pointers, so one body serves every structure type. An
// ASSERT here leaves only this helper, so the caller goes on with its next type.
template <class T>
void ExpectTypedRoundTrip(IMoxProperties* store, HRESULT (IMoxProperties::*set)(const wchar_t*, const T&),
                          HRESULT (IMoxProperties::*get)(const wchar_t*, T*), const T& value) {
    ASSERT_EQ((store->*set)(L"k", value), S_OK);
    T back{};
    ASSERT_EQ((store->*get)(L"k", &back), S_OK);
    EXPECT_TRUE(SameBytes(back, value));
}

TEST(PropertyStore, TypedValuesReadBack) {
    const auto store = NewStore();
    IMoxProperties* s = store.Get();
    // All these calls write the same key, so each one after the first also replaces a value of
    // another type.
    ExpectTypedRoundTrip(s, &IMoxProperties::SetRect, &IMoxProperties::GetRect, MoxRect{1, -2, 3, 4});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetRectF, &IMoxProperties::GetRectF, MoxRectF{0.5f, 1, 2, 3});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetPoint, &IMoxProperties::GetPoint, MoxPoint{INT_MIN, INT_MAX});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetPointF, &IMoxProperties::GetPointF, MoxPointF{-1.25f, 8});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetRange, &IMoxProperties::GetRange, MoxRange{-5, 1000000});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetSize, &IMoxProperties::GetSize, MoxSize{1920, 1080});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetSizeF, &IMoxProperties::GetSizeF, MoxSizeF{1.5f, 2});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetGuid, &IMoxProperties::GetGuid, kGuid);
    ExpectTypedRoundTrip(s, &IMoxProperties::SetRational, &IMoxProperties::GetRational, MoxRational{30000, 1001});
    ExpectTypedRoundTrip(s, &IMoxProperties::SetColorF, &IMoxProperties::GetColorF, MoxColorF{1, 0.5f, 0.25f});

    std::int32_t i = 0;
    // The lowest value shows that the sign and the full width survive storage.
    ASSERT_EQ(s->SetInt(L"i", INT_MIN), S_OK);
    ASSERT_EQ(s->GetInt(L"i", &i), S_OK);
    EXPECT_EQ(i, INT_MIN);
    std::int64_t l = 0;
    ASSERT_EQ(s->SetInt64(L"l", LLONG_MIN), S_OK);
    ASSERT_EQ(s->GetInt64(L"l", &l), S_OK);
    EXPECT_EQ(l, LLONG_MIN);
    CMoxValue stored;
    ASSERT_EQ(s->GetValue(L"l", &stored), S_OK);
    EXPECT_EQ(stored.TypeName(), L"long long");  // not the 32-bit "long"
    double d = 0;
    ASSERT_EQ(s->SetDouble(L"d", -2.5), S_OK);
    ASSERT_EQ(s->GetDouble(L"d", &d), S_OK);
    EXPECT_EQ(d, -2.5);
}

TEST(PropertyStore, BlobsReadBackPlainOrWrapped) {
    const auto store = NewStore();
    // The leading zero would end a text early, and 254 and 255 need all eight bits, so the bytes
    // must be carried by length.
    const std::uint8_t bytes[] = {0, 1, 254, 255};
    ASSERT_EQ(store->SetBlob(L"plain", MoxBlob(bytes, 4, false)), S_OK);
    // A value wrapped in another value: GetBlob has to look through the outer one to reach the
    // bytes.
    ASSERT_EQ(store->SetValue(L"wrapped", CMoxValue::Wrap(CMoxValue(MoxBlob(bytes, 4, false)))), S_OK);
    for (const wchar_t* key : {L"plain", L"wrapped"}) {
        MoxBlob back;
        ASSERT_EQ(store->GetBlob(key, &back), S_OK) << key;
        // Fatal on purpose: comparing four bytes of a shorter blob would read past its end.
        ASSERT_EQ(back.uDataSize, 4u);
        EXPECT_TRUE(std::equal(bytes, bytes + 4, back.pData));
    }
}

// An absent key is MOX_E_NOTFOUND and the output keeps what it held.
TEST(PropertyStore, AbsentKeysFailAndLeaveOutputsAlone) {
    const auto store = NewStore();
    // Each output starts with a recognisable value, so a getter that cleared or overwrote it on
    // failure would show.
    std::int32_t i = 7;
    EXPECT_EQ(store->GetInt(L"none", &i), MOX_E_NOTFOUND);
    EXPECT_EQ(i, 7);
    MoxRect r{1, 2, 3, 4};
    EXPECT_EQ(store->GetRect(L"none", &r), MOX_E_NOTFOUND);
    EXPECT_TRUE(SameBytes(r, MoxRect{1, 2, 3, 4}));
    CMoxValue v(5);
    EXPECT_EQ(store->GetValue(L"none", &v), MOX_E_NOTFOUND);
    EXPECT_EQ(v.Text(), L"5");
    wchar_t text[4] = L"abc";
    EXPECT_EQ(store->GetString(L"none", text, 4), MOX_E_NOTFOUND);
    EXPECT_STREQ(text, L"abc");
    // The address of i is only a non-null marker. It is never called through or released, and
    // GetInterface must not touch it either.
    IUnknown* p = reinterpret_cast<IUnknown*>(&i);
    EXPECT_EQ(store->GetInterface(L"none", &p), MOX_E_NOTFOUND);
    EXPECT_EQ(p, reinterpret_cast<IUnknown*>(&i));
    EXPECT_EQ(store->RemoveValue(L"none"), MOX_E_NOTFOUND);
    // One element tells an untouched vector from a cleared one.
    std::vector<GUID> guids(1);
    EXPECT_EQ(store->GetArray16(L"none", &guids), MOX_E_NOTFOUND);
    EXPECT_EQ(guids.size(), 1u);
}

TEST(PropertyStore, NullArgumentsAreInvalid) {
    const auto store = NewStore();
    std::int32_t i = 0;
    wchar_t text[4];
    // The store stays empty, so E_INVALIDARG instead of MOX_E_NOTFOUND for key k shows that
    // arguments are checked before the lookup. A zero-length buffer counts as invalid, and so does
    // GetAt with neither output; a null value output alone is accepted in the order test below.
    const HRESULT results[] = {
        store->SetValue(nullptr, CMoxValue(1)),
        store->GetValue(L"k", nullptr),
        store->SetInt(nullptr, 1),
        store->GetInt(nullptr, &i),
        store->GetInt(L"k", nullptr),
        store->SetString(L"k", nullptr),
        store->GetString(L"k", nullptr, 4),
        store->GetString(L"k", text, 0),
        store->GetInterface(L"k", nullptr),
        store->GetCount(nullptr),
        store->CopyAllTo(nullptr),
        store->CopyValueTo(nullptr, L"k", 0),
        store->GetAt(0, nullptr, nullptr),
        store->RemoveValue(nullptr),
        store->SetArray8(nullptr, {}),
    };
    for (HRESULT hr : results) EXPECT_EQ(hr, E_INVALIDARG);
}

TEST(PropertyStore, StringsAreCutToTheBufferWithSFalse) {
    const auto store = NewStore();
    ASSERT_EQ(store->SetString(L"s", L"hello"), S_OK);
    // The text has five characters and needs six places with its terminator. A buffer of four gets
    // three characters and the terminator.
    wchar_t exact[6], small[4];
    EXPECT_EQ(store->GetString(L"s", exact, 6), S_OK);
    EXPECT_STREQ(exact, L"hello");
    // S_FALSE is a success code, so a caller testing only SUCCEEDED does not notice the cut.
    EXPECT_EQ(store->GetString(L"s", small, 4), S_FALSE);
    EXPECT_STREQ(small, L"hel");
}

TEST(PropertyStore, EntriesKeepInsertionOrderThroughOverwriteAndRemoval) {
    const auto store = NewStore();
    for (const wchar_t* key : {L"a", L"b", L"c", L"d"}) ASSERT_EQ(store->SetInt(key, 1), S_OK);
    ASSERT_EQ(store->SetInt(L"b", 2), S_OK);  // an overwrite keeps the place
    ASSERT_EQ(store->RemoveValue(L"c"), S_OK);
    ASSERT_EQ(store->SetInt(L"c", 3), S_OK);  // a key written again goes last
    std::int32_t count = 0;
    ASSERT_EQ(store->GetCount(&count), S_OK);
    ASSERT_EQ(count, 4);
    // Removing c leaves a, b, d, and writing it again appends it, which gives a, b, d, c.
    const wchar_t* order[] = {L"a", L"b", L"d", L"c"};
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring key;
        CMoxValue value;
        ASSERT_EQ(store->GetAt(i, &key, &value), S_OK);
        EXPECT_EQ(key, order[i]);
    }
    // Four entries make 0 to 3 the valid indexes. One past the end and a negative index both
    // answer not found and leave the key as it was.
    std::wstring key = L"kept";
    EXPECT_EQ(store->GetAt(4, &key, nullptr), MOX_E_NOTFOUND);
    EXPECT_EQ(store->GetAt(-1, &key, nullptr), MOX_E_NOTFOUND);
    EXPECT_EQ(key, L"kept");
    std::int32_t d = 0;
    // Removing c moved d from index 2+1 down to 2, so a lookup relying on the old position would
    // miss it or find another entry.
    EXPECT_EQ(store->GetInt(L"d", &d), S_OK);  // lookups survive the shift
    EXPECT_EQ(store->DeleteValue(L"d"), S_OK);
    EXPECT_EQ(store->GetInt(L"d", &d), MOX_E_NOTFOUND);
}

TEST(PropertyStore, KeysAreComparedByText) {
    const auto store = NewStore();
    const std::wstring key = L"Render.kRender_Size";
    ASSERT_EQ(store->SetInt(key.c_str(), 5), S_OK);
    std::int32_t v = 0;
    // The temporary string has its own buffer, so the key can match by its characters but not by
    // its address.
    EXPECT_EQ(store->GetInt(std::wstring(key).c_str(), &v), S_OK);
    EXPECT_EQ(v, 5);
    // Only the case of the first letter differs, which is enough to make it another key.
    EXPECT_EQ(store->GetInt(L"render.kRender_Size", &v), MOX_E_NOTFOUND);
}

TEST(PropertyStore, SequencesReadBackAndAreNotValues) {
    const auto store = NewStore();
    // The repeated and the all-zero identifier are ordinary items: nothing is merged or dropped.
    const std::vector<GUID> guids = {kGuid, GUID{}, kGuid};
    const std::vector<std::int64_t> longs = {LLONG_MIN, 0, LLONG_MAX};
    ASSERT_EQ(store->SetArray16(L"g", guids), S_OK);
    ASSERT_EQ(store->SetArray8(L"l", longs), S_OK);
    std::vector<GUID> g;
    std::vector<std::int64_t> l;
    ASSERT_EQ(store->GetArray16(L"g", &g), S_OK);
    ASSERT_EQ(store->GetArray8(L"l", &l), S_OK);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_TRUE(SameBytes(g[0], kGuid));
    EXPECT_EQ(l, longs);
    // The key exists but holds 8-byte items, so the answer is a type mismatch, not an absent key.
    // The single-value getters below answer the same way for a sequence.
    EXPECT_EQ(store->GetArray16(L"l", &g), MOX_E_TYPEMISMATCH);
    std::int32_t i = 0;
    EXPECT_EQ(store->GetInt(L"l", &i), MOX_E_TYPEMISMATCH);
    CMoxValue v(1);
    EXPECT_EQ(store->GetValue(L"g", &v), MOX_E_TYPEMISMATCH);
    ASSERT_EQ(store->SetInt(L"g", 4), S_OK);  // a value replaces the sequence
    EXPECT_EQ(store->GetArray16(L"g", &g), MOX_E_TYPEMISMATCH);
    ASSERT_EQ(store->SetArray8(L"e", {}), S_OK);
    // An empty sequence is stored and found, unlike an absent key, and reading it clears the three
    // items l still held.
    EXPECT_EQ(store->GetArray8(L"e", &l), S_OK);
    EXPECT_TRUE(l.empty());
}

TEST(PropertyStore, CopiesWriteThroughTheDestinationsSetValue) {
    const auto store = NewStore();
    store->SetInt(L"a", 1);
    store->SetArray8(L"seq", {1, 2});
    store->SetString(L"b", L"two");
    RecordingProperties dest;
    // Fails only key a. The recording bag consults this callback in SetValue but not in its array
    // setters.
    dest.onSet = [](const wchar_t* key) { return std::wstring(key) == L"a" ? E_FAIL : S_OK; };
    EXPECT_EQ(store->CopyAllTo(&dest), E_FAIL);  // the first failure, after all were offered
    ASSERT_EQ(dest.writes.size(), 3u);
    EXPECT_EQ(dest.writes[0].key, L"a");
    EXPECT_EQ(dest.writes[1].key, L"seq");
    // The sequence arrives through SetArray8 as one write of two items, not as one write for each
    // item.
    EXPECT_EQ(dest.writes[1].items, 2u);
    EXPECT_EQ(dest.writes[2].value.Text(), L"two");
    EXPECT_EQ(store->CopyValueTo(&dest, L"b", 0), S_OK);
    EXPECT_EQ(dest.writes.back().key, L"b");
    EXPECT_EQ(store->CopyValueTo(&dest, L"none", 0), MOX_E_NOTFOUND);
    // Three writes from CopyAllTo and one from CopyValueTo; the absent key reached the destination
    // with nothing.
    EXPECT_EQ(dest.writes.size(), 4u);
}

// The destination may call back into the source (or be the source): no lock is held.
TEST(PropertyStore, CopiesIntoItselfOrACallingBackDestination) {
    const auto store = NewStore();
    store->SetInt(L"a", 1);
    store->SetInt(L"b", 2);
    // Each entry is written over itself, so the count stays at two.
    EXPECT_EQ(store->CopyAllTo(store.Get()), S_OK);
    std::int32_t count = 0;
    store->GetCount(&count);
    EXPECT_EQ(count, 2);
    RecordingProperties dest;
    // Reads and writes the source in the middle of its own copy, and even adds an entry to it. Key
    // a sets seen to 1, then key b sets it to 2.
    dest.onSet = [&](const wchar_t* key) {
        std::int32_t v = 0;
        store->GetInt(key, &v);
        return store->SetInt(L"seen", v);
    };
    EXPECT_EQ(store->CopyAllTo(&dest), S_OK);
    std::int32_t seen = 0;
    EXPECT_EQ(store->GetInt(L"seen", &seen), S_OK);
    EXPECT_EQ(seen, 2);
}

// The property service creates its inner store this way: context 1, no outer object.
TEST(PropertyStore, IsCreatedByClassIdentifier) {
    void* out = nullptr;
    ASSERT_EQ(MoxCommon::GetInterface(CLSID_MoxPropertyStore, nullptr, 1, IID_IMoxProperties, &out), S_OK);
    // Attach takes over the reference that came with the pointer, so none is added here.
    const auto store = CMoxComPtr<IMoxProperties>::Attach(static_cast<IMoxProperties*>(out));
    std::int32_t count = -1;
    EXPECT_EQ(store->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(store->SetInt(L"k", 1), S_OK);
}

TEST(PropertyStore, AnswersOnlyItsInterfaces) {
    const auto store = NewStore();
    void* out = nullptr;
    EXPECT_EQ(store->QueryInterface(IID_IMoxProperties, &out), S_OK);
    EXPECT_EQ(out, store.Get());
    // Gives back the reference QueryInterface added; the holder keeps its own.
    store->Release();
    EXPECT_EQ(store->QueryInterface(IID_IMoxService, &out), E_NOINTERFACE);
    // A refused query sets the output to null, unlike the getters, which leave it alone on
    // failure.
    EXPECT_EQ(out, nullptr);
}

}  // namespace
