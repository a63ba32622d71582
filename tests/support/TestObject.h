// A small test class built on the object base: one interface, a creation function
// for class tables, and a creation function that always fails.
#pragma once
#include <cstdint>
#include "CUnknown.h"

MOX_DEFINE_GUID(IID_ITestThing, "6B1D4F2E-3C8A-4E57-9A61-0D2C7E9B5A14");
MOX_DEFINE_GUID(CLSID_TestThing, "C0FFEE00-1234-4ABC-8DEF-0123456789AB");
MOX_DEFINE_GUID(CLSID_TestFailing, "C0FFEE01-1234-4ABC-8DEF-0123456789AB");
MOX_DEFINE_GUID(CLSID_TestAbsent, "C0FFEE02-1234-4ABC-8DEF-0123456789AB");

struct ITestThing : IUnknown {
    virtual std::int32_t Answer() = 0;       // 3: always 42
    virtual std::int32_t LiveObjects() = 0;  // 4: the live-object count of the module holding the class
};

namespace moxtest {

class CTestThing final : public scombase::CUnknown, public ITestThing {
public:
    explicit CTestThing(IUnknown* outer) : CUnknown(outer) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    std::int32_t Answer() override { return 42; }
    std::int32_t LiveObjects() override { return scombase::ActiveObjectCount().load(); }

    /// Creation function for a class table.
    static scombase::INonDelegatingUnknown* Create(IUnknown* outer, HRESULT* result);
};

/// Always fails with E_ACCESSDENIED and creates nothing.
scombase::INonDelegatingUnknown* CreateFailing(IUnknown* outer, HRESULT* result);

}  // namespace moxtest
