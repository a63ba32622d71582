// MoxCommon::GetInterface: the runtime's own classes first (a replaceable one yields to a
// registered server of the same class), then the modules of MOX_MODULE_PATH, then the
// registered in-process servers.
#include <new>
#include "core/ClassTable.h"
#include "core/InprocServers.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxLogger.h"

namespace MoxCommon {
namespace {

// Creates through a factory the look-up gave (hr its result) and lets the factory go.
HRESULT CreateFrom(IClassFactory* factory, HRESULT hr, IUnknown* outer, REFIID iid, void** out) {
    if (FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, iid, out);
    factory->Release();
    return hr;
}

HRESULT CreateRegistered(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
    IClassFactory* factory = nullptr;
    const HRESULT hr = moxrt::GetRegisteredFactory(clsid, &factory);
    return CreateFrom(factory, hr, outer, iid, out);
}

HRESULT CreateFromModulePathOrRegistry(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
    IClassFactory* factory = nullptr;
    if (SUCCEEDED(moxrt::GetModulePathFactory(clsid, &factory))) return CreateFrom(factory, S_OK, outer, iid, out);
    return CreateRegistered(clsid, outer, iid, out);
}

HRESULT Create(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) {
    if (const moxrt::ClassRow* row = moxrt::FindRuntimeClass(clsid)) {
        if (outer) return CLASS_E_NOAGGREGATION;  // runtime objects are never aggregated
        if (row->replaceable && moxrt::IsRegistered(clsid) && SUCCEEDED(CreateRegistered(clsid, nullptr, iid, out)))
            return S_OK;
        *out = nullptr;
        return row->create(iid, out);
    }
    return CreateFromModulePathOrRegistry(clsid, outer, iid, out);
}

}  // namespace

// The context is accepted and not used: every class here is created in-process.
HRESULT GetInterface(REFCLSID clsid, IUnknown* outer, std::uint32_t, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const HRESULT hr = MoxGuarded([&] { return Create(clsid, outer, iid, out); });
    if (FAILED(hr)) *out = nullptr;  // a failure leaves nothing to release
    return hr;
}

}  // namespace MoxCommon
