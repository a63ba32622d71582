// Nothing calls DllMain on ELF: the module reports its own load and unload, with the
// handle of the object that holds this code.
#include "ModuleState.h"

namespace {
__attribute__((constructor)) void OnModuleLoad() {
    DllMain(compat_ModuleFromAddress(reinterpret_cast<const void*>(&OnModuleLoad)), DLL_PROCESS_ATTACH, nullptr);
}
__attribute__((destructor)) void OnModuleUnload() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
}  // namespace
