// Defines a module's four exports over its class table: the only symbols a module
// shows (hidden visibility everywhere else, and the linker version script).
#pragma once
#include <iterator>
#include "Server.h"
#include "mox/MoxExport.h"

#define MOX_SERVER_EXPORT extern "C" MOX_EXPORT

/// MOX_SERVER_EXPORTS(rows): rows is the module's const array of ClassRow.
#define MOX_SERVER_EXPORTS(rows)                                                                           \
    namespace {                                                                                            \
    const moxserver::ClassTable kModuleClassTable{rows, std::size(rows)};                                  \
    }                                                                                                      \
    MOX_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {                  \
        return moxserver::ServerGetClassObject(kModuleClassTable, clsid, iid, out);                        \
    }                                                                                                      \
    MOX_SERVER_EXPORT HRESULT DllCanUnloadNow() { return moxserver::ServerCanUnloadNow(); }                \
    MOX_SERVER_EXPORT HRESULT DllRegisterServer() { return moxserver::ServerRegister(kModuleClassTable); } \
    MOX_SERVER_EXPORT HRESULT DllUnregisterServer() { return moxserver::ServerUnregister(kModuleClassTable); }
