// Creation of the source timeline for the class factory.
#include "MoxSourceTimeline.h"

// The class itself lands with the source timeline; until then the factory reports
// that it cannot make one.
scombase::INonDelegatingUnknown* CreateMoxSourceTimeline(IUnknown*, HRESULT* result) {
    if (result) *result = E_NOTIMPL;
    return nullptr;
}
