// The server entry points: class objects, the unload test and (un)registration of
// every row of the table.
#include "Server.h"
#include <new>
#include "CFactory.h"
#include "ModuleState.h"
#include "Registration.h"

namespace moxserver {
namespace {
constexpr DWORD kPathCapacity = 1024;
}

HRESULT ServerGetClassObject(const ClassTable& table, REFCLSID clsid, REFIID iid, void** out) {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    if (!out) return E_POINTER;
    const ClassRow* row = table.Find(clsid);
    if (!row) return CLASS_E_CLASSNOTAVAILABLE;
    CFactory* factory = new (std::nothrow) CFactory(row);
    if (factory) factory->AddRef();               // the caller's one reference
    *out = static_cast<IClassFactory*>(factory);  // one pointer serves both identifiers
    return factory ? S_OK : E_OUTOFMEMORY;
}

HRESULT ServerCanUnloadNow() {
    return (ServerLockCount().load() > 0 || scombase::ActiveObjectCount().load() > 0) ? S_FALSE : S_OK;
}

// Paths up to 1023 characters are written whole (a longer one is refused, never cut).
HRESULT ServerRegister(const ClassTable& table) {
    const HMODULE module = ModuleHandle();
    wchar_t path[kPathCapacity];
    if (!module) return E_FAIL;
    const DWORD length = GetModuleFileNameW(module, path, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) return E_FAIL;
    for (std::size_t i = 0; i < table.count; ++i)
        if (const HRESULT hr = RegisterClassRow(table.rows[i], path); FAILED(hr)) return hr;
    return S_OK;
}

HRESULT ServerUnregister(const ClassTable& table) {
    HRESULT result = S_OK;
    for (std::size_t i = 0; i < table.count; ++i)
        if (const HRESULT hr = UnregisterClassRow(table.rows[i]); FAILED(hr)) result = hr;
    return result;
}

}  // namespace moxserver
