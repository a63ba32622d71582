// CMoxService typed reads and writes, the two hooked typed writes, and the operations
// forwarded unchanged to the inner store.
#include <string>
#include <utility>
#include "MoxService.h"
#include "MoxServiceDetail.h"
#include "mox/MoxGuard.h"
#include "mox/MoxResults.h"

using moxshared::kNoStore;

template <class T>
HRESULT CMoxService::TypedWrite(const wchar_t* key, const T& value) {
    if (!key) return E_INVALIDARG;
    return MoxGuarded([&]() -> HRESULT { return SetValue(key, CMoxValue(value)); });
}

template <class Read>
HRESULT CMoxService::TypedRead(const wchar_t* key, void* out, Read read, bool afterOnFailure) {
    if (!m_pStore) return kNoStore;
    return MoxGuarded([&]() -> HRESULT {
        if (FAILED(OnBeforeGet(key, out))) return MOX_E_VETOED;
        const HRESULT hr = read(m_pStore);
        if (afterOnFailure || SUCCEEDED(hr)) OnAfterGet(key);
        return hr;
    });
}

HRESULT CMoxService::HookedWrite(const wchar_t* key, const CMoxValue& value, const CMoxValue& stored) {
    if (FAILED(OnBeforeSet(key, value))) return MOX_E_VETOED;
    if (!key) return E_INVALIDARG;
    const HRESULT hr = SetValue(key, stored);
    if (SUCCEEDED(hr)) OnAfterSet(key);
    return hr;
}

// Reads: the same slot of the store, arguments unchanged.
#define MOX_TYPED_READ(Name, OutType)                                                             \
    HRESULT CMoxService::Name(const wchar_t* key, OutType* out) {                                 \
        return TypedRead(key, out, [&](IMoxProperties* store) { return store->Name(key, out); }); \
    }
MOX_TYPED_READ(GetInt, std::int32_t)
MOX_TYPED_READ(GetInt64, std::int64_t)
MOX_TYPED_READ(GetDouble, double)
MOX_TYPED_READ(GetRect, MoxRect)
MOX_TYPED_READ(GetRectF, MoxRectF)
MOX_TYPED_READ(GetPoint, MoxPoint)
MOX_TYPED_READ(GetPointF, MoxPointF)
MOX_TYPED_READ(GetSize, MoxSize)
MOX_TYPED_READ(GetSizeF, MoxSizeF)
MOX_TYPED_READ(GetBlob, MoxBlob)
MOX_TYPED_READ(GetInterface, IUnknown*)
MOX_TYPED_READ(GetGuid, GUID)
MOX_TYPED_READ(GetRational, MoxRational)
MOX_TYPED_READ(GetColorF, MoxColorF)
#undef MOX_TYPED_READ

HRESULT CMoxService::GetString(const wchar_t* key, wchar_t* buffer, std::uint32_t count) {
    return TypedRead(key, buffer, [&](IMoxProperties* store) { return store->GetString(key, buffer, count); });
}

HRESULT CMoxService::GetRange(const wchar_t* key, MoxRange* out) {
    return TypedRead(
        key, out, [&](IMoxProperties* store) { return store->GetRange(key, out); }, false);
}

// Writes: a value of the slot's type through this object's own SetValue.
HRESULT CMoxService::SetInt(const wchar_t* key, std::int32_t value) { return TypedWrite(key, static_cast<int>(value)); }
// int64_t is `long` here, the 32-bit Windows type of the value table: 64-bit values
// travel as "long long".
HRESULT CMoxService::SetInt64(const wchar_t* key, std::int64_t value) {
    return TypedWrite(key, static_cast<long long>(value));
}
HRESULT CMoxService::SetString(const wchar_t* key, const wchar_t* text) {
    if (!key) return E_INVALIDARG;
    return MoxGuarded([&]() -> HRESULT { return TypedWrite(key, std::wstring(text ? text : L"")); });
}
HRESULT CMoxService::SetDouble(const wchar_t* key, double value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetRect(const wchar_t* key, const MoxRect& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetRectF(const wchar_t* key, const MoxRectF& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetPoint(const wchar_t* key, const MoxPoint& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetPointF(const wchar_t* key, const MoxPointF& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetSize(const wchar_t* key, const MoxSize& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetSizeF(const wchar_t* key, const MoxSizeF& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetGuid(const wchar_t* key, const GUID& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetRational(const wchar_t* key, const MoxRational& value) { return TypedWrite(key, value); }
HRESULT CMoxService::SetColorF(const wchar_t* key, const MoxColorF& value) { return TypedWrite(key, value); }

HRESULT CMoxService::SetInterface(const wchar_t* key, IUnknown* value) {
    // The holder counts nothing; the value built from it takes its own reference.
    return TypedWrite(key, CMoxPtr<IUnknown>(value));
}

HRESULT CMoxService::SetRange(const wchar_t* key, const MoxRange& value) {
    return MoxGuarded([&]() -> HRESULT {
        const CMoxValue range(value);
        return HookedWrite(key, range, CMoxValue(value));
    });
}

HRESULT CMoxService::SetBlob(const wchar_t* key, const MoxBlob& value) {
    // The store keeps a blob written here wrapped: a "CMoxValue" whose text holds the
    // blob's type and text.
    return MoxGuarded([&]() -> HRESULT {
        const CMoxValue blob(value);
        return HookedWrite(key, blob, CMoxValue::Wrap(blob));
    });
}

// Forwarded unchanged to the store: no hooks, no handlers, no counting.
#define MOX_FORWARD(Signature, Call)                                    \
    HRESULT CMoxService::Signature {                                    \
        if (!m_pStore) return kNoStore;                                 \
        return MoxGuarded([&]() -> HRESULT { return m_pStore->Call; }); \
    }
MOX_FORWARD(GetCount(std::int32_t* out), GetCount(out))
MOX_FORWARD(CopyValueTo(IMoxProperties* destination, const wchar_t* key, std::int32_t flags),
            CopyValueTo(destination, key, flags))
MOX_FORWARD(SetArray16(const wchar_t* key, std::vector<GUID> items), SetArray16(key, std::move(items)))
MOX_FORWARD(SetArray8(const wchar_t* key, std::vector<std::int64_t> items), SetArray8(key, std::move(items)))
MOX_FORWARD(CopyAllTo(IMoxProperties* destination), CopyAllTo(destination))
// The handler entries take no reference on their contexts, so removal releases
// nothing on their behalf: it is the store's removal alone.
MOX_FORWARD(RemoveValue(const wchar_t* key), RemoveValue(key))
MOX_FORWARD(GetArray16(const wchar_t* key, std::vector<GUID>* out), GetArray16(key, out))
MOX_FORWARD(GetArray8(const wchar_t* key, std::vector<std::int64_t>* out), GetArray8(key, out))
MOX_FORWARD(GetAt(std::int32_t index, std::wstring* key, CMoxValue* value), GetAt(index, key, value))
#undef MOX_FORWARD
