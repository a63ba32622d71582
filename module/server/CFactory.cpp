// CFactory: reference counting, object creation through the row's function, and the
// server lock.
#include "CFactory.h"
#include <new>
#include "ModuleState.h"
#include "mox/MoxGuard.h"

namespace moxserver {

CFactory::CFactory(const ClassRow* row) : m_pRow(row) { scombase::ActiveObjectCount().fetch_add(1); }

CFactory::~CFactory() { scombase::ActiveObjectCount().fetch_sub(1); }

HRESULT CFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CFactory::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1) + 1); }

ULONG CFactory::Release() {
    const std::int32_t count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return MoxGuarded([&] {
        HRESULT hr = E_UNEXPECTED;
        scombase::INonDelegatingUnknown* object = m_pRow->create(outer, &hr);
        if (!object) return FAILED(hr) ? hr : E_UNEXPECTED;
        if (FAILED(hr)) {  // a creation function must not return an object with a failure
            object->NonDelegatingRelease();
            return hr;
        }
        hr = object->NonDelegatingQueryInterface(iid, out);
        object->NonDelegatingRelease();  // drops the creation reference
        return hr;
    });
}

HRESULT CFactory::LockServer(BOOL lock) {
    if (lock)
        ServerLockCount().fetch_add(1);
    else
        ServerLockCount().fetch_sub(1);
    return S_OK;
}

}  // namespace moxserver
