// CFactory: its identity, object creation through the row's function, and the server
// lock.
#include "CFactory.h"
#include <new>
#include "ModuleState.h"
#include "mox/MoxGuard.h"

namespace moxserver {

CFactory::CFactory(const ClassRow* row) : m_pRow(row) { scombase::ActiveObjectCount().fetch_add(1); }

CFactory::~CFactory() { scombase::ActiveObjectCount().fetch_sub(1); }

void* CFactory::Answer(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) return static_cast<IClassFactory*>(this);
    return nullptr;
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
