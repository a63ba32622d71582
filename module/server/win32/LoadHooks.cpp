// The loader calls a DLL's DllMain, but never an executable's: a program that links the
// server directly (the tests) records its own handle when its statics are built. In a
// DLL this runs first and DllMain then stores the same handle.
#include "../ModuleState.h"

namespace {
const bool g_recorded = [] {
    if (!moxserver::ModuleHandle())
        DllMain(compat_ModuleFromAddress(reinterpret_cast<const void*>(&moxserver::ModuleHandle)), DLL_PROCESS_ATTACH,
                nullptr);
    return true;
}();
}  // namespace
