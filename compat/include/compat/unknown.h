// IUnknown and IClassFactory as COM lays them out: abstract structs, slots in order.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <unknwn.h>
#else
#include "compat/guid.h"
#include "compat/hresult.h"

MOX_DEFINE_GUID(IID_IUnknown, "00000000-0000-0000-C000-000000000046");
MOX_DEFINE_GUID(IID_IClassFactory, "00000001-0000-0000-C000-000000000046");

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;  // slot 0
    virtual ULONG AddRef() = 0;                                  // slot 1
    virtual ULONG Release() = 0;                                 // slot 2
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;  // slot 3
    virtual HRESULT LockServer(BOOL lock) = 0;                                    // slot 4
};
#endif
