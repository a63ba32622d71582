// The class factory handed out by DllGetClassObject, bound to one class-table row.
#pragma once
#include "ServerTypes.h"
#include "mox/MoxComObject.h"

namespace moxserver {

/// Counted by MoxComObject (from 0: its creator takes the first reference); counts as a
/// live object of the module while it exists.
class CFactory final : public MoxComObject<CFactory, IClassFactory> {
public:
    explicit CFactory(const ClassRow* row);
    ~CFactory();

    void* Answer(REFIID iid);
    /// With an outer object only IID_IUnknown may be asked (aggregation hands the outer
    /// object the non-delegating side). A failed query destroys the new object.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT LockServer(BOOL lock) override;

private:
    const ClassRow* m_pRow;
};

}  // namespace moxserver
