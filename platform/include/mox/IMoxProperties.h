// The typed property bag (IMoxProperties) and the property service life cycle
// (IMoxService). Keys are wide texts compared by text. Slot numbers in comments.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "compat/windows.h"
#include "mox/MoxTypes.h"

/// Called before a value is stored; a negative result fails the write.
using MoxPropertyHandler = HRESULT (*)(void* context, const wchar_t* key, const CMoxValue& value);

struct IMoxProperties : IUnknown {
    // Slots 3 .. 46, each with what it answers: IMoxPropertiesOps.h.
#define MOX_PROPERTIES_OP(name, params, args) virtual HRESULT name params = 0;
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP
};

struct IMoxService : IUnknown {
    virtual HRESULT Init() = 0;                                 // 3
    virtual void RegisterHandlers() = 0;                        // 4
    virtual HRESULT GetProperties(IMoxProperties** out) = 0;    // 5
    virtual HRESULT SetProperties(IMoxProperties* source) = 0;  // 6
    virtual HRESULT SetParent(IUnknown* parent) = 0;            // 7
    virtual IUnknown* GetParent() = 0;                          // 8
    virtual std::int32_t GetChangeCount() = 0;                  // 9
    virtual ~IMoxService() = default;                           // 10 (two entries here)
    virtual HRESULT AddHandler(const wchar_t* key, MoxPropertyHandler handler, void* context) = 0;  // 11
    virtual HRESULT OnBeforeSet(const wchar_t* key, const CMoxValue& value) = 0;                    // 12
    virtual void OnAfterSet(const wchar_t* key) = 0;                                                // 13
    virtual HRESULT OnBeforeGet(const wchar_t* key, void* out) = 0;                                 // 14
    virtual void OnAfterGet(const wchar_t* key) = 0;                                                // 15
    virtual HRESULT OnBeforeDelete(const wchar_t* key) = 0;                                         // 16
    virtual void OnAfterDelete(const wchar_t* key) = 0;                                             // 17
};
