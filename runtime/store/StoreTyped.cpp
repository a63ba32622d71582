// The store's typed operations: a typed write stores the value's text form; a typed
// read converts the stored text back (StoreConversion) and leaves out alone on failure.
#include <algorithm>
#include <cwchar>
#include <new>
#include "mox/MoxGuard.h"
#include "mox/MoxResults.h"
#include "store/PropertyStore.h"
#include "store/StoreConversion.h"

namespace moxrt {

template <class T>
HRESULT CMoxPropertyStore::SetTyped(const wchar_t* key, const T& value) {
    if (!key) return E_INVALIDARG;
    return MoxGuarded([&] { return PutValue(key, CMoxValue(value)); });
}

template <class T>
HRESULT CMoxPropertyStore::GetTyped(const wchar_t* key, T* out) const {
    if (!key || !out) return E_INVALIDARG;
    return MoxGuarded([&] {
        return Find(
            key, [&](const Entry& e) { return e.kind == Kind::Value ? ReadStored(e.value, out) : MOX_E_TYPEMISMATCH; });
    });
}

HRESULT CMoxPropertyStore::SetInt(const wchar_t* key, std::int32_t v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetInt(const wchar_t* key, std::int32_t* out) { return GetTyped(key, out); }
// std::int64_t is `long` here, and "long" is the 32-bit type: 64-bit values travel as
// "long long".
HRESULT CMoxPropertyStore::SetInt64(const wchar_t* key, std::int64_t v) {
    return SetTyped(key, static_cast<long long>(v));
}
HRESULT CMoxPropertyStore::GetInt64(const wchar_t* key, std::int64_t* out) {
    long long v = 0;
    const HRESULT hr = out ? GetTyped(key, &v) : E_INVALIDARG;
    if (SUCCEEDED(hr)) *out = v;
    return hr;
}

HRESULT CMoxPropertyStore::SetString(const wchar_t* key, const wchar_t* text) {
    return text ? SetTyped(key, std::wstring(text)) : E_INVALIDARG;
}

// count is in characters and includes the NUL. A longer text is cut to count - 1
// characters and S_FALSE says so.
HRESULT CMoxPropertyStore::GetString(const wchar_t* key, wchar_t* buffer, std::uint32_t count) {
    if (!buffer || count == 0) return E_INVALIDARG;
    std::wstring text;
    const HRESULT hr = GetTyped(key, &text);
    if (FAILED(hr)) return hr;
    const std::size_t n = std::min<std::size_t>(text.size(), count - 1);
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n < text.size() ? S_FALSE : S_OK;
}

HRESULT CMoxPropertyStore::SetDouble(const wchar_t* key, double v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetDouble(const wchar_t* key, double* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetRect(const wchar_t* key, const MoxRect& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetRect(const wchar_t* key, MoxRect* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetRectF(const wchar_t* key, const MoxRectF& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetRectF(const wchar_t* key, MoxRectF* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetPoint(const wchar_t* key, const MoxPoint& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetPoint(const wchar_t* key, MoxPoint* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetRange(const wchar_t* key, const MoxRange& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetRange(const wchar_t* key, MoxRange* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetPointF(const wchar_t* key, const MoxPointF& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetPointF(const wchar_t* key, MoxPointF* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetSize(const wchar_t* key, const MoxSize& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetSize(const wchar_t* key, MoxSize* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetSizeF(const wchar_t* key, const MoxSizeF& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetSizeF(const wchar_t* key, MoxSizeF* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetBlob(const wchar_t* key, const MoxBlob& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetBlob(const wchar_t* key, MoxBlob* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetGuid(const wchar_t* key, const GUID& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetGuid(const wchar_t* key, GUID* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetRational(const wchar_t* key, const MoxRational& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetRational(const wchar_t* key, MoxRational* out) { return GetTyped(key, out); }
HRESULT CMoxPropertyStore::SetColorF(const wchar_t* key, const MoxColorF& v) { return SetTyped(key, v); }
HRESULT CMoxPropertyStore::GetColorF(const wchar_t* key, MoxColorF* out) { return GetTyped(key, out); }

// The value built from the holder takes the reference the stored copy keeps.
HRESULT CMoxPropertyStore::SetInterface(const wchar_t* key, IUnknown* v) { return SetTyped(key, CMoxPtr<IUnknown>(v)); }

// Only a value stored as an interface value answers, and its pointer is the one the
// stored value holds a reference on; the caller gets a reference of its own, taken
// while the entry is locked so that no writer can release the object in between.
HRESULT CMoxPropertyStore::GetInterface(const wchar_t* key, IUnknown** out) {
    if (!key || !out) return E_INVALIDARG;
    return Find(key, [&](const Entry& e) {
        if (e.kind != Kind::Value || !e.value.IsInterface()) return MOX_E_TYPEMISMATCH;
        IUnknown* p = e.value.PeekInterface();
        if (p) p->AddRef();
        *out = p;
        return S_OK;
    });
}

}  // namespace moxrt
