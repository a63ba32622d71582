// In-process servers found through the registry: CLSID\{...}\InprocServer32 names
// the shared object, which is loaded once per path and stays loaded for the life of
// the process (objects it made may be alive anywhere, so it is never unloaded).
#pragma once
#include <string>
#include "compat/loader.h"
#include "compat/windows.h"

namespace moxrt {

/// The class factory of a registered class: REGDB_E_CLASSNOTREG when the class has no
/// server in the registry, CO_E_DLLNOTFOUND when the server cannot be loaded,
/// CO_E_ERRORINDLL when it has no DllGetClassObject, else the server's own answer.
HRESULT GetRegisteredFactory(REFCLSID clsid, IClassFactory** factory);

/// Whether the registry names a server for the class (nothing is loaded or logged).
bool IsRegistered(REFCLSID clsid);

/// Loads a server once per path (never unloaded); null with the loader's reason in *error.
compat::LoadedModule LoadServer(const std::wstring& path, std::string* error);

/// The class factory from the first module of the MOX_MODULE_PATH folders that knows the
/// class (ModulePath.cpp). REGDB_E_CLASSNOTREG, with nothing logged, when the variable is
/// unset or no module there answers.
HRESULT GetModulePathFactory(REFCLSID clsid, IClassFactory** factory);

}  // namespace moxrt
