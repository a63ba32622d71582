// The typed-read matrix: every stored type against every kind of typed read. Number
// types read as one another through GetInt, GetInt64 and GetDouble (saturating);
// everything else reads only as its own type, and a refused read leaves out alone.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include "CountingUnknown.h"
#include "StoreTestUtil.h"
#include "mox/MoxResults.h"

namespace {

// Puts each stored value into a property store and reads it back through every typed getter,
// comparing result and output with a table. StoredRow says what a value should give, and Reader
// wraps one getter behind a common signature, so a single nested loop covers all pairs. The two
// tables meet through the readers' names: a row names the read that accepts it, or carries a
// Numbers with the three expected number results. A last test covers NaN, which the table leaves
// out.
struct Numbers {
    std::int32_t i;
    std::int64_t l;
    double d;
};

// A row fills either numbers or own. With both empty every read must be refused, as for the empty
// value and the wrapped interface. own has to be spelled exactly like a reader's name, or the row
// would expect its own read to fail.
struct StoredRow {
    const wchar_t* label;
    CMoxValue value;
    std::optional<Numbers> numbers;  // what the three number reads give, if they convert
    const wchar_t* own;              // the one other read that accepts it
};

// Each read answers its result; a read that fails must not touch its output.
using Read = HRESULT (*)(IMoxProperties*, bool* untouched, Numbers* got);
// name is more than a label: it decides whether a read counts as a number read and is matched
// against a row's own.
struct Reader {
    const wchar_t* name;
    Read read;
};

// The getter is a template argument, so each instance is a plain function that fits the Read
// pointer. The last parameter goes unused, as these types have no number result.
template <class T, HRESULT (IMoxProperties::*Get)(const wchar_t*, T*)>
HRESULT ReadAs(IMoxProperties* s, bool* untouched, Numbers*) {
    T out{};
    // A pattern that is not zero also catches a refused read that clears its output.
    std::memset(static_cast<void*>(&out), 0x5A, sizeof out);
    T sentinel = out;
    const HRESULT hr = (s->*Get)(L"k", &out);
    *untouched = std::memcmp(&out, &sentinel, sizeof out) == 0;
    return hr;
}

// clang-format off
const Reader kReaders[] = {
    {L"int", [](IMoxProperties* s, bool* u, Numbers* n) { std::int32_t v = 77; HRESULT hr = s->GetInt(L"k", &v); *u = v == 77; n->i = v; return hr; }},
    {L"long long", [](IMoxProperties* s, bool* u, Numbers* n) { std::int64_t v = 77; HRESULT hr = s->GetInt64(L"k", &v); *u = v == 77; n->l = v; return hr; }},
    {L"double", [](IMoxProperties* s, bool* u, Numbers* n) { double v = 77; HRESULT hr = s->GetDouble(L"k", &v); *u = v == 77; n->d = v; return hr; }},
    {L"string", [](IMoxProperties* s, bool* u, Numbers*) { wchar_t b[8] = L"x"; HRESULT hr = s->GetString(L"k", b, 8); *u = b[0] == L'x' && !b[1]; return hr; }},
    {L"interface", [](IMoxProperties* s, bool* u, Numbers*) {
         IUnknown* p = nullptr; HRESULT hr = s->GetInterface(L"k", &p); *u = !p; if (p) p->Release(); return hr; }},
    {L"blob", [](IMoxProperties* s, bool* u, Numbers*) { MoxBlob b; HRESULT hr = s->GetBlob(L"k", &b); *u = !b.pData; return hr; }},
    {L"rect", ReadAs<MoxRect, &IMoxProperties::GetRect>},
    {L"rectf", ReadAs<MoxRectF, &IMoxProperties::GetRectF>},
    {L"point", ReadAs<MoxPoint, &IMoxProperties::GetPoint>},
    {L"pointf", ReadAs<MoxPointF, &IMoxProperties::GetPointF>},
    {L"size", ReadAs<MoxSize, &IMoxProperties::GetSize>},
    {L"sizef", ReadAs<MoxSizeF, &IMoxProperties::GetSizeF>},
    {L"range", ReadAs<MoxRange, &IMoxProperties::GetRange>},
    {L"guid", ReadAs<GUID, &IMoxProperties::GetGuid>},
    {L"rational", ReadAs<MoxRational, &IMoxProperties::GetRational>},
    {L"colorf", ReadAs<MoxColorF, &IMoxProperties::GetColorF>},
};
// clang-format on

bool IsNumberRead(const wchar_t* name) {
    // Built as strings so that the text is compared and not the pointers.
    return std::wstring(name) == L"int" || std::wstring(name) == L"long long" || std::wstring(name) == L"double";
}

// Runs 29 rows against 16 reads. The number rows show the conversion rules: 4294967295 read as int
// saturates to INT_MAX but fits a 64-bit integer whole, -1e10 saturates to INT_MIN, and 2.75 loses
// its fraction and gives 2.
TEST(ConversionMatrix, EveryStoredTypeAgainstEveryRead) {
    // Declared before the rows and the store, so it is destroyed after them and outlives every
    // reference they hold.
    CountingUnknown obj;
    const std::uint8_t byte = 1;
    // clang-format off
    const StoredRow rows[] = {
        {L"char", CMoxValue('A'), Numbers{65, 65, 65}, nullptr},
        {L"unsigned char", CMoxValue(static_cast<unsigned char>(200)), Numbers{200, 200, 200}, nullptr},
        {L"short", CMoxValue(static_cast<short>(-5)), Numbers{-5, -5, -5}, nullptr},
        {L"unsigned short", CMoxValue(static_cast<unsigned short>(65535)), Numbers{65535, 65535, 65535}, nullptr},
        {L"int", CMoxValue(-7), Numbers{-7, -7, -7}, nullptr},
        {L"unsigned int", CMoxValue(4294967295u), Numbers{INT_MAX, 4294967295LL, 4294967295.0}, nullptr},
        {L"long", CMoxValue(-8L), Numbers{-8, -8, -8}, nullptr},
        {L"unsigned long", CMoxValue(4294967295UL), Numbers{INT_MAX, 4294967295LL, 4294967295.0}, nullptr},
        {L"long long", CMoxValue(1LL << 40), Numbers{INT_MAX, 1LL << 40, 1099511627776.0}, nullptr},
        {L"float", CMoxValue(2.75f), Numbers{2, 2, 2.75}, nullptr},
        {L"double", CMoxValue(-1e10), Numbers{INT_MIN, -10000000000LL, -1e10}, nullptr},
        {L"double huge", CMoxValue(1e300), Numbers{INT_MAX, LLONG_MAX, 1e300}, nullptr},
        {L"wrapped int", CMoxValue::Wrap(CMoxValue(9)), Numbers{9, 9, 9}, nullptr},
        {L"std::wstring", CMoxValue(L"12"), std::nullopt, L"string"},  // a text is not a number
        {L"MoxPoint", CMoxValue(MoxPoint{1, 2}), std::nullopt, L"point"},
        {L"MoxPointF", CMoxValue(MoxPointF{1, 2}), std::nullopt, L"pointf"},
        {L"MoxSize", CMoxValue(MoxSize{1, 2}), std::nullopt, L"size"},
        {L"MoxSizeF", CMoxValue(MoxSizeF{1, 2}), std::nullopt, L"sizef"},
        {L"MoxRect", CMoxValue(MoxRect{1, 2, 3, 4}), std::nullopt, L"rect"},
        {L"MoxRectF", CMoxValue(MoxRectF{1, 2, 3, 4}), std::nullopt, L"rectf"},
        {L"MoxRational", CMoxValue(MoxRational{1, 2}), std::nullopt, L"rational"},
        {L"MoxColorF", CMoxValue(MoxColorF{1, 2, 3}), std::nullopt, L"colorf"},
        {L"MoxBlob", CMoxValue(MoxBlob(&byte, 1, false)), std::nullopt, L"blob"},
        {L"wrapped MoxBlob", CMoxValue::Wrap(CMoxValue(MoxBlob(&byte, 1, false))), std::nullopt, L"blob"},
        {L"GUID", CMoxValue(GUID{1, 2, 3, {4}}), std::nullopt, L"guid"},
        {L"MoxRange", CMoxValue(MoxRange{1, 2}), std::nullopt, L"range"},
        {L"interface", CMoxValue(CMoxPtr<IUnknown>(&obj)), std::nullopt, L"interface"},
        {L"wrapped interface", CMoxValue::Wrap(CMoxValue(CMoxPtr<IUnknown>(&obj))), std::nullopt, nullptr},
        {L"empty", CMoxValue(), std::nullopt, nullptr},
    };
    // clang-format on
    const auto store = NewStore();
    // One store and one key serve all rows, so each value also has to replace the previous one
    // together with its type.
    for (const StoredRow& row : rows) {
        ASSERT_EQ(store->SetValue(L"k", row.value), S_OK);
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::wstring(row.label) + L" read as " + reader.name);
            const bool number = IsNumberRead(reader.name);
            // own is tested for null first, because a string cannot be built from a null pointer.
            // A row without numbers refuses all three number reads.
            const bool accepts = number ? row.numbers.has_value() : (row.own && std::wstring(row.own) == reader.name);
            bool untouched = false;
            Numbers got{};
            const HRESULT hr = reader.read(store.Get(), &untouched, &got);
            EXPECT_EQ(hr, accepts ? S_OK : MOX_E_TYPEMISMATCH);
            if (!accepts) {
                // Checked for refused reads only: an accepted one is free to change its output.
                EXPECT_TRUE(untouched);
                continue;
            }
            // For the other types acceptance is all that is checked; the value read is not
            // compared.
            if (!number) continue;
            const std::wstring name = reader.name;
            const Numbers& want = *row.numbers;
            // Each number read fills just its own field of got, and the other two stay zero. So
            // only the field that belongs to this reader may be compared.
            EXPECT_TRUE(name == L"int"         ? got.i == want.i
                        : name == L"long long" ? got.l == want.l
                                               : got.d == want.d)
                << got.i << " " << got.l << " " << got.d;
        }
    }
}

TEST(ConversionMatrix, NotANumberReadsAsZeroInteger) {
    const auto store = NewStore();
    ASSERT_EQ(store->SetValue(L"k", CMoxValue(std::nan(""))), S_OK);
    // Starting from 5 shows that the zero was written by the read and was not there before. NaN
    // counts as a successful conversion, not as a type mismatch.
    std::int32_t i = 5;
    std::int64_t l = 5;
    EXPECT_EQ(store->GetInt(L"k", &i), S_OK);
    EXPECT_EQ(store->GetInt64(L"k", &l), S_OK);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(l, 0);
}

}  // namespace
