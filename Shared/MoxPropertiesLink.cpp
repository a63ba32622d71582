// CMoxPropertiesLink: forwarding without a reference, and its own reference count.
#include "MoxPropertiesLink.h"
#include <new>
#include <utility>
#include "mox/MoxGuids.h"

CMoxComPtr<CMoxPropertiesLink> CMoxPropertiesLink::Create(IMoxProperties* target) {
    return CMoxComPtr<CMoxPropertiesLink>(new (std::nothrow) CMoxPropertiesLink(target));
}

HRESULT CMoxPropertiesLink::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxProperties)) {
        *out = static_cast<IMoxProperties*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CMoxPropertiesLink::AddRef() { return m_cRef.fetch_add(1) + 1; }

ULONG CMoxPropertiesLink::Release() {
    const ULONG count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}

#define MOX_PROPERTIES_OP(name, params, args) \
    HRESULT CMoxPropertiesLink::name params { return m_pTarget ? m_pTarget->name args : E_UNEXPECTED; }
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP
