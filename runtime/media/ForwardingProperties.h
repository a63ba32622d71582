// IMoxProperties forwarded slot by slot to an inner property store, with a hook run
// before every read (an object publishes live values through it).
#pragma once
#include <utility>
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

namespace moxrt::media {

/// Base for an object whose own IMoxProperties is an inner store. The inner store must
/// be set (non-null) before any call reaches these operations.
class ForwardingProperties : public IMoxProperties {
public:
    HRESULT SetValue(const wchar_t* key, const CMoxValue& value) override { return m_pStore->SetValue(key, value); }
    HRESULT GetValue(const wchar_t* key, CMoxValue* out) override {
        BeforeRead();
        return m_pStore->GetValue(key, out);
    }
    HRESULT DeleteValue(const wchar_t* key) override { return m_pStore->DeleteValue(key); }
    HRESULT GetCount(std::int32_t* out) override {
        BeforeRead();
        return m_pStore->GetCount(out);
    }
    HRESULT SetInt(const wchar_t* key, std::int32_t value) override { return m_pStore->SetInt(key, value); }
    HRESULT GetInt(const wchar_t* key, std::int32_t* out) override {
        BeforeRead();
        return m_pStore->GetInt(key, out);
    }
    HRESULT SetInt64(const wchar_t* key, std::int64_t value) override { return m_pStore->SetInt64(key, value); }
    HRESULT GetInt64(const wchar_t* key, std::int64_t* out) override {
        BeforeRead();
        return m_pStore->GetInt64(key, out);
    }
    HRESULT SetString(const wchar_t* key, const wchar_t* text) override { return m_pStore->SetString(key, text); }
    HRESULT GetString(const wchar_t* key, wchar_t* buffer, std::uint32_t count) override {
        BeforeRead();
        return m_pStore->GetString(key, buffer, count);
    }
    HRESULT SetDouble(const wchar_t* key, double value) override { return m_pStore->SetDouble(key, value); }
    HRESULT GetDouble(const wchar_t* key, double* out) override {
        BeforeRead();
        return m_pStore->GetDouble(key, out);
    }
    HRESULT SetRect(const wchar_t* key, const MoxRect& value) override { return m_pStore->SetRect(key, value); }
    HRESULT GetRect(const wchar_t* key, MoxRect* out) override {
        BeforeRead();
        return m_pStore->GetRect(key, out);
    }
    HRESULT SetRectF(const wchar_t* key, const MoxRectF& value) override { return m_pStore->SetRectF(key, value); }
    HRESULT GetRectF(const wchar_t* key, MoxRectF* out) override {
        BeforeRead();
        return m_pStore->GetRectF(key, out);
    }
    HRESULT SetPoint(const wchar_t* key, const MoxPoint& value) override { return m_pStore->SetPoint(key, value); }
    HRESULT GetPoint(const wchar_t* key, MoxPoint* out) override {
        BeforeRead();
        return m_pStore->GetPoint(key, out);
    }
    HRESULT SetRange(const wchar_t* key, const MoxRange& value) override { return m_pStore->SetRange(key, value); }
    HRESULT GetRange(const wchar_t* key, MoxRange* out) override {
        BeforeRead();
        return m_pStore->GetRange(key, out);
    }
    HRESULT SetPointF(const wchar_t* key, const MoxPointF& value) override { return m_pStore->SetPointF(key, value); }
    HRESULT GetPointF(const wchar_t* key, MoxPointF* out) override {
        BeforeRead();
        return m_pStore->GetPointF(key, out);
    }
    HRESULT SetSize(const wchar_t* key, const MoxSize& value) override { return m_pStore->SetSize(key, value); }
    HRESULT GetSize(const wchar_t* key, MoxSize* out) override {
        BeforeRead();
        return m_pStore->GetSize(key, out);
    }
    HRESULT SetSizeF(const wchar_t* key, const MoxSizeF& value) override { return m_pStore->SetSizeF(key, value); }
    HRESULT GetSizeF(const wchar_t* key, MoxSizeF* out) override {
        BeforeRead();
        return m_pStore->GetSizeF(key, out);
    }
    HRESULT SetBlob(const wchar_t* key, const MoxBlob& value) override { return m_pStore->SetBlob(key, value); }
    HRESULT GetBlob(const wchar_t* key, MoxBlob* out) override {
        BeforeRead();
        return m_pStore->GetBlob(key, out);
    }
    HRESULT SetInterface(const wchar_t* key, IUnknown* value) override { return m_pStore->SetInterface(key, value); }
    HRESULT GetInterface(const wchar_t* key, IUnknown** out) override {
        BeforeRead();
        return m_pStore->GetInterface(key, out);
    }
    HRESULT SetGuid(const wchar_t* key, const GUID& value) override { return m_pStore->SetGuid(key, value); }
    HRESULT GetGuid(const wchar_t* key, GUID* out) override {
        BeforeRead();
        return m_pStore->GetGuid(key, out);
    }
    HRESULT SetRational(const wchar_t* key, const MoxRational& value) override {
        return m_pStore->SetRational(key, value);
    }
    HRESULT GetRational(const wchar_t* key, MoxRational* out) override {
        BeforeRead();
        return m_pStore->GetRational(key, out);
    }
    HRESULT CopyValueTo(IMoxProperties* destination, const wchar_t* key, std::int32_t flags) override {
        BeforeRead();
        return m_pStore->CopyValueTo(destination, key, flags);
    }
    HRESULT SetArray16(const wchar_t* key, std::vector<GUID> items) override {
        return m_pStore->SetArray16(key, std::move(items));
    }
    HRESULT SetArray8(const wchar_t* key, std::vector<std::int64_t> items) override {
        return m_pStore->SetArray8(key, std::move(items));
    }
    HRESULT CopyAllTo(IMoxProperties* destination) override {
        BeforeRead();
        return m_pStore->CopyAllTo(destination);
    }
    HRESULT RemoveValue(const wchar_t* key) override { return m_pStore->RemoveValue(key); }
    HRESULT GetArray16(const wchar_t* key, std::vector<GUID>* out) override {
        BeforeRead();
        return m_pStore->GetArray16(key, out);
    }
    HRESULT GetArray8(const wchar_t* key, std::vector<std::int64_t>* out) override {
        BeforeRead();
        return m_pStore->GetArray8(key, out);
    }
    HRESULT GetAt(std::int32_t index, std::wstring* key, CMoxValue* value) override {
        BeforeRead();
        return m_pStore->GetAt(index, key, value);
    }
    HRESULT SetColorF(const wchar_t* key, const MoxColorF& value) override { return m_pStore->SetColorF(key, value); }
    HRESULT GetColorF(const wchar_t* key, MoxColorF* out) override {
        BeforeRead();
        return m_pStore->GetColorF(key, out);
    }

protected:
    /// Called before each read so the object can refresh the values it publishes.
    virtual void BeforeRead() {}
    CMoxComPtr<IMoxProperties> m_pStore;
};

}  // namespace moxrt::media
