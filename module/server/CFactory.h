// The class factory handed out by DllGetClassObject, bound to one class-table row.
#pragma once
#include <atomic>
#include <cstdint>
#include "ServerTypes.h"

namespace moxserver {

class CFactory final : public IClassFactory {
public:
    /// Starts with one reference; counts as a live object of the module.
    explicit CFactory(const ClassRow* row);
    ~CFactory();
    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    /// With an outer object only IID_IUnknown may be asked (aggregation hands the outer
    /// object the non-delegating side). A failed query destroys the new object.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT LockServer(BOOL lock) override;

private:
    std::atomic<std::int32_t> m_cRef{1};
    const ClassRow* m_pRow;
};

}  // namespace moxserver
