// A base for property bag doubles: every IMoxProperties operation answers E_NOTIMPL
// until the double overrides the few its test drives. IUnknown is the double's own.
#pragma once
#include <utility>
#include "mox/IMoxProperties.h"

namespace moxtest {

/// E_NOTIMPL, whatever it is given (the operations' parameters go unused).
template <class... Args>
HRESULT NotImplemented(Args&&...) {
    return E_NOTIMPL;
}

class UnusedProperties : public IMoxProperties {
public:
#define MOX_PROPERTIES_OP(name, params, args) \
    HRESULT name params override { return NotImplemented args; }
#include "mox/IMoxPropertiesOps.h"
#undef MOX_PROPERTIES_OP
};

}  // namespace moxtest
