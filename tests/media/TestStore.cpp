// A property-store test double behind MoxCommon::CreateProperties, built only while the
// runtime has no store of its own: typed values by key text, read back by type.
#include <atomic>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <variant>
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"

namespace {

using Value = std::variant<std::int32_t, std::int64_t, double, std::wstring, MoxSize, MoxRange, MoxRational,
                           CMoxComPtr<IUnknown>>;

// Values of several types are kept in one map from key text to a variant, and each typed setter
// and getter goes through the same pair of templates, Put and Take. The type used to store a value
// is the only one it can be read back as, with no conversion between them. Interfaces are held as
// smart pointers, so they are let go when their entry is replaced or erased, or when the store
// dies. The store lives on the heap and deletes itself when its last reference is released. Types
// it does not support answer E_NOTIMPL.
class TestStore final : public IMoxProperties {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IMoxProperties)) { *out = nullptr; return E_NOINTERFACE; }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        ULONG n = --m_ref;
        if (n == 0) delete this;
        return n;
    }

    // Writing to an existing key replaces both its value and its type: after SetInt and then
    // SetString, GetInt on that key fails.
    template <class T>
    HRESULT Put(const wchar_t* key, T v) { m_values[key] = Value(std::move(v)); return S_OK; }
    template <class T>
    HRESULT Take(const wchar_t* key, T* out) {
        // An absent key and a value of another type give different error codes, both negative. The
        // type must match exactly, so a number stored by SetInt is not found by GetInt64. On
        // failure the output is left untouched, which lets a caller set a default beforehand.
        auto it = m_values.find(key);
        if (it == m_values.end()) return static_cast<HRESULT>(0x80060003u);
        if (!std::holds_alternative<T>(it->second)) return static_cast<HRESULT>(0x80020005u);
        *out = std::get<T>(it->second);
        return S_OK;
    }

    HRESULT SetValue(const wchar_t*, const CMoxValue&) override { return E_NOTIMPL; }
    HRESULT GetValue(const wchar_t*, CMoxValue*) override { return E_NOTIMPL; }
    // Erasing a key that is not there changes nothing and still succeeds.
    HRESULT DeleteValue(const wchar_t* key) override { m_values.erase(key); return S_OK; }
    HRESULT GetCount(std::int32_t* out) override { *out = static_cast<std::int32_t>(m_values.size()); return S_OK; }
    HRESULT SetInt(const wchar_t* k, std::int32_t v) override { return Put(k, v); }
    HRESULT GetInt(const wchar_t* k, std::int32_t* o) override { return Take(k, o); }
    HRESULT SetInt64(const wchar_t* k, std::int64_t v) override { return Put(k, v); }
    HRESULT GetInt64(const wchar_t* k, std::int64_t* o) override { return Take(k, o); }
    // The text is copied into the store, so the caller's buffer may go away afterwards. It must
    // not be null, because the string is built straight from the pointer.
    HRESULT SetString(const wchar_t* k, const wchar_t* t) override { return Put(k, std::wstring(t)); }
    HRESULT GetString(const wchar_t* k, wchar_t* buffer, std::uint32_t count) override {
        std::wstring s;
        // The text is taken into a local string first, so on a missing key or a wrong type the
        // caller's buffer is not written.
        HRESULT hr = Take(k, &s);
        if (hr < 0) return hr;
        // The size counts the terminator, so it must be at least 1. A longer text is cut without
        // an error: "mpeg4" read into 4 characters becomes "mpe" and the call returns S_OK.
        std::size_t n = std::min<std::size_t>(s.size(), count - 1);
        std::wmemcpy(buffer, s.data(), n);
        buffer[n] = 0;
        return S_OK;
    }
    HRESULT SetDouble(const wchar_t* k, double v) override { return Put(k, v); }
    HRESULT GetDouble(const wchar_t* k, double* o) override { return Take(k, o); }
    HRESULT SetRect(const wchar_t*, const MoxRect&) override { return E_NOTIMPL; }
    HRESULT GetRect(const wchar_t*, MoxRect*) override { return E_NOTIMPL; }
    HRESULT SetRectF(const wchar_t*, const MoxRectF&) override { return E_NOTIMPL; }
    HRESULT GetRectF(const wchar_t*, MoxRectF*) override { return E_NOTIMPL; }
    HRESULT SetPoint(const wchar_t*, const MoxPoint&) override { return E_NOTIMPL; }
    HRESULT GetPoint(const wchar_t*, MoxPoint*) override { return E_NOTIMPL; }
    HRESULT SetRange(const wchar_t* k, const MoxRange& v) override { return Put(k, v); }
    HRESULT GetRange(const wchar_t* k, MoxRange* o) override { return Take(k, o); }
    HRESULT SetPointF(const wchar_t*, const MoxPointF&) override { return E_NOTIMPL; }
    HRESULT GetPointF(const wchar_t*, MoxPointF*) override { return E_NOTIMPL; }
    HRESULT SetSize(const wchar_t* k, const MoxSize& v) override { return Put(k, v); }
    HRESULT GetSize(const wchar_t* k, MoxSize* o) override { return Take(k, o); }
    HRESULT SetSizeF(const wchar_t*, const MoxSizeF&) override { return E_NOTIMPL; }
    HRESULT GetSizeF(const wchar_t*, MoxSizeF*) override { return E_NOTIMPL; }
    HRESULT SetBlob(const wchar_t*, const MoxBlob&) override { return E_NOTIMPL; }
    HRESULT GetBlob(const wchar_t*, MoxBlob*) override { return E_NOTIMPL; }
    HRESULT SetInterface(const wchar_t* k, IUnknown* v) override { return Put(k, CMoxComPtr<IUnknown>(v)); }
    HRESULT GetInterface(const wchar_t* k, IUnknown** o) override {
        // Take fills a local smart pointer, and Detach then passes its reference on to the caller,
        // who has to release it. Unlike the other getters, this one also writes on failure,
        // setting the output to null.
        CMoxComPtr<IUnknown> p;
        HRESULT hr = Take(k, &p);
        *o = hr < 0 ? nullptr : p.Detach();
        return hr;
    }
    HRESULT SetGuid(const wchar_t*, const GUID&) override { return E_NOTIMPL; }
    HRESULT GetGuid(const wchar_t*, GUID*) override { return E_NOTIMPL; }
    HRESULT SetRational(const wchar_t* k, const MoxRational& v) override { return Put(k, v); }
    HRESULT GetRational(const wchar_t* k, MoxRational* o) override { return Take(k, o); }
    HRESULT CopyValueTo(IMoxProperties*, const wchar_t*, std::int32_t) override { return E_NOTIMPL; }
    HRESULT SetArray16(const wchar_t*, std::vector<GUID>) override { return E_NOTIMPL; }
    HRESULT SetArray8(const wchar_t*, std::vector<std::int64_t>) override { return E_NOTIMPL; }
    HRESULT CopyAllTo(IMoxProperties*) override { return E_NOTIMPL; }
    // Both ways of removing a key share one behaviour, including success for an absent key.
    HRESULT RemoveValue(const wchar_t* key) override { return DeleteValue(key); }
    HRESULT GetArray16(const wchar_t*, std::vector<GUID>*) override { return E_NOTIMPL; }
    HRESULT GetArray8(const wchar_t*, std::vector<std::int64_t>*) override { return E_NOTIMPL; }
    HRESULT GetAt(std::int32_t, std::wstring*, CMoxValue*) override { return E_NOTIMPL; }
    HRESULT SetColorF(const wchar_t*, const MoxColorF&) override { return E_NOTIMPL; }
    HRESULT GetColorF(const wchar_t*, MoxColorF*) override { return E_NOTIMPL; }

private:
    // The count starts at 1, standing for the reference held by whoever created the store.
    std::atomic<ULONG> m_ref{1};
    // Keys are compared by their text and not by pointer, so two separate literals with the same
    // characters reach the same entry.
    std::map<std::wstring, Value> m_values;
};

}  // namespace

namespace MoxCommon {
// Each call makes a new, empty store, so settings written to one are not seen in another. Its
// first reference goes to the decorator, so no AddRef is needed here.
MoxPropDecorator CreateProperties() { return MoxPropDecorator(new TestStore()); }
}  // namespace MoxCommon
