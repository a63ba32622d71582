// CMoxPropertiesLink: forwarding without a reference.
#include "MoxPropertiesLink.h"
#include <new>
#include <utility>
#include "mox/MoxGuids.h"

// Stands in for a properties object it does not own, passing calls on until Detach clears the
// pointer.
CMoxComPtr<CMoxPropertiesLink> CMoxPropertiesLink::Create(IMoxProperties* target) {
    return CMoxComPtr<CMoxPropertiesLink>(new (std::nothrow) CMoxPropertiesLink(target));
}

void* CMoxPropertiesLink::Answer(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxProperties)) return static_cast<IMoxProperties*>(this);
    return nullptr;
}

// The included list expands this once per operation, so each call tests the target again before it
// forwards.
#define MOX_PROPERTIES_OP(name, params, args) \
    HRESULT CMoxPropertiesLink::name params { return m_pTarget ? m_pTarget->name args : E_UNEXPECTED; }
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP
