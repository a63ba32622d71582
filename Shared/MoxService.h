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
#define MOX_PROPERTIES_OP(name, params, args) HRESULT name params override;
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP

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

    IUnknown* m_pParent = nullptr;         // no reference held
    std::vector<HandlerEntry> m_handlers;  // registration order, never shrinks
    IMoxProperties* m_pStore = nullptr;    // one reference; null until Init
    std::int32_t m_nChangeCount = 0;
};
