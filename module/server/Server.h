// The four server entry points over a class table. Each module exports them through
// MOX_SERVER_EXPORTS (ServerExports.h) with its own table.
#pragma once
#include "ServerTypes.h"

namespace moxserver {

/// IID_IUnknown or IID_IClassFactory only (E_NOINTERFACE, checked first), then the
/// row (CLASS_E_CLASSNOTAVAILABLE), then a new CFactory with one reference.
HRESULT ServerGetClassObject(const ClassTable& table, REFCLSID clsid, REFIID iid, void** out);
/// S_FALSE while the server is locked or any object of the module is alive.
HRESULT ServerCanUnloadNow();
/// E_FAIL without a module handle or its path; SELFREG_E_CLASS when a key cannot be written.
HRESULT ServerRegister(const ClassTable& table);
/// Removes every row's key tree; S_OK also when none was there.
HRESULT ServerUnregister(const ClassTable& table);

}  // namespace moxserver
