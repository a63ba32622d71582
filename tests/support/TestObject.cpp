// The test class: answers ITestThing, then what the object base answers.
#include "TestObject.h"
#include <new>

namespace moxtest {

// Answers one interface identifier itself and passes the others to the object base; of the two
// creation functions, one makes a counted object and the other only reports a failure.
HRESULT CTestThing::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out && IsEqualIID(iid, IID_ITestThing)) return scombase::GetInterface(static_cast<ITestThing*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

scombase::INonDelegatingUnknown* CTestThing::Create(IUnknown* outer, HRESULT* result) {
    auto* object = new (std::nothrow) CTestThing(outer);
    if (!object) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    // The caller receives the object with this one reference, taken on the object's own count and
    // not on that of an outer object.
    object->NonDelegatingAddRef();
    *result = S_OK;
    return object;
}

scombase::INonDelegatingUnknown* CreateFailing(IUnknown*, HRESULT* result) {
    *result = E_ACCESSDENIED;
    return nullptr;
}

}  // namespace moxtest
