// CMoxService: a typed property bag over the platform store, with veto hooks,
// per-key handlers, a change counter and the ordered bulk copy. The class that mixes
// it in supplies the IUnknown operations.
#pragma once
#include <cstdint>
#include <vector>
#include "mox/IMoxProperties.h"
#include "values/MoxValue.h"

/// Keys that SetProperties applies first, in this order.
constexpr std::size_t kOrderedKeyCount = 13;
extern const wchar_t* g_orderedKeys[kOrderedKeyCount];

/// Without an inner store (Init not run, or the store could not be created) every
/// property operation fails with E_UNEXPECTED and touches nothing.
class CMoxService : public IMoxService, public IMoxProperties {
public:
    CMoxService();
    ~CMoxService() override;
    CMoxService(const CMoxService&) = delete;
    CMoxService& operator=(const CMoxService&) = delete;

    // IMoxService
    HRESULT Init() override;
    void RegisterHandlers() override;
    HRESULT GetProperties(IMoxProperties** out) override;
    HRESULT SetProperties(IMoxProperties* source) override;
    HRESULT SetParent(IUnknown* parent) override;
    IUnknown* GetParent() override;
    std::int32_t GetChangeCount() override;
    HRESULT AddHandler(const wchar_t* key, MoxPropertyHandler handler, void* context) override;
    HRESULT OnBeforeSet(const wchar_t* key, const CMoxValue& value) override;
    void OnAfterSet(const wchar_t* key) override;
    HRESULT OnBeforeGet(const wchar_t* key, void* out) override;
    void OnAfterGet(const wchar_t* key) override;
    HRESULT OnBeforeDelete(const wchar_t* key) override;
    void OnAfterDelete(const wchar_t* key) override;

    // IMoxProperties
    HRESULT SetValue(const wchar_t* key, const CMoxValue& value) override;
    HRESULT GetValue(const wchar_t* key, CMoxValue* out) override;
    HRESULT DeleteValue(const wchar_t* key) override;
    HRESULT GetCount(std::int32_t* out) override;
    HRESULT SetInt(const wchar_t* key, std::int32_t value) override;
    HRESULT GetInt(const wchar_t* key, std::int32_t* out) override;
    HRESULT SetInt64(const wchar_t* key, std::int64_t value) override;
    HRESULT GetInt64(const wchar_t* key, std::int64_t* out) override;
    HRESULT SetString(const wchar_t* key, const wchar_t* text) override;
    HRESULT GetString(const wchar_t* key, wchar_t* buffer, std::uint32_t count) override;
    HRESULT SetDouble(const wchar_t* key, double value) override;
    HRESULT GetDouble(const wchar_t* key, double* out) override;
    HRESULT SetRect(const wchar_t* key, const MoxRect& value) override;
    HRESULT GetRect(const wchar_t* key, MoxRect* out) override;
    HRESULT SetRectF(const wchar_t* key, const MoxRectF& value) override;
    HRESULT GetRectF(const wchar_t* key, MoxRectF* out) override;
    HRESULT SetPoint(const wchar_t* key, const MoxPoint& value) override;
    HRESULT GetPoint(const wchar_t* key, MoxPoint* out) override;
    HRESULT SetRange(const wchar_t* key, const MoxRange& value) override;
    HRESULT GetRange(const wchar_t* key, MoxRange* out) override;
    HRESULT SetPointF(const wchar_t* key, const MoxPointF& value) override;
    HRESULT GetPointF(const wchar_t* key, MoxPointF* out) override;
    HRESULT SetSize(const wchar_t* key, const MoxSize& value) override;
    HRESULT GetSize(const wchar_t* key, MoxSize* out) override;
    HRESULT SetSizeF(const wchar_t* key, const MoxSizeF& value) override;
    HRESULT GetSizeF(const wchar_t* key, MoxSizeF* out) override;
    HRESULT SetBlob(const wchar_t* key, const MoxBlob& value) override;
    HRESULT GetBlob(const wchar_t* key, MoxBlob* out) override;
    HRESULT SetInterface(const wchar_t* key, IUnknown* value) override;
    HRESULT GetInterface(const wchar_t* key, IUnknown** out) override;
    HRESULT SetGuid(const wchar_t* key, const GUID& value) override;
    HRESULT GetGuid(const wchar_t* key, GUID* out) override;
    HRESULT SetRational(const wchar_t* key, const MoxRational& value) override;
    HRESULT GetRational(const wchar_t* key, MoxRational* out) override;
    HRESULT CopyValueTo(IMoxProperties* destination, const wchar_t* key, std::int32_t flags) override;
    HRESULT SetArray16(const wchar_t* key, std::vector<GUID> items) override;
    HRESULT SetArray8(const wchar_t* key, std::vector<std::int64_t> items) override;
    HRESULT CopyAllTo(IMoxProperties* destination) override;
    HRESULT RemoveValue(const wchar_t* key) override;
    HRESULT GetArray16(const wchar_t* key, std::vector<GUID>* out) override;
    HRESULT GetArray8(const wchar_t* key, std::vector<std::int64_t>* out) override;
    HRESULT GetAt(std::int32_t index, std::wstring* key, CMoxValue* value) override;
    HRESULT SetColorF(const wchar_t* key, const MoxColorF& value) override;
    HRESULT GetColorF(const wchar_t* key, MoxColorF* out) override;

protected:
    /// Calls the handlers of key (every handler for a null key) on a snapshot of the
    /// list, in registration order; the first failure is logged and returned.
    HRESULT NotifyHandlers(const wchar_t* key, const CMoxValue& value);
    /// The typed write: a null key fails, otherwise the value goes through SetValue.
    template <class T>
    HRESULT TypedWrite(const wchar_t* key, const T& value);
    /// The typed read: the before hook may veto; the store converts the stored text.
    template <class Read>
    HRESULT TypedRead(const wchar_t* key, void* out, Read read, bool afterOnFailure = true);
    /// The hooked typed write of SetRange and SetBlob: the hooks run around the whole
    /// write (vetoed: 0x80060006), then `stored` goes through SetValue.
    HRESULT HookedWrite(const wchar_t* key, const CMoxValue& value, const CMoxValue& stored);

    struct HandlerEntry {
        const wchar_t* key;  // the pointer is kept: keys are long-lived constants
        MoxPropertyHandler handler;
        void* context;
    };

    IUnknown* m_pParent = nullptr;          // no reference held
    std::vector<HandlerEntry> m_handlers;   // registration order, never shrinks
    IMoxProperties* m_pStore = nullptr;     // one reference; null until Init
    std::int32_t m_nChangeCount = 0;
};
