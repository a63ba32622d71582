// The module handle, the lock count, and the ELF load/unload hooks that stand in for
// the loader's DllMain notifications.
#include "ModuleState.h"

namespace moxserver {
namespace {
std::atomic<HMODULE> g_module{nullptr};
}

HMODULE ModuleHandle() { return g_module.load(); }

std::atomic<std::int32_t>& ServerLockCount() {
    static std::atomic<std::int32_t> count{0};
    return count;
}

}  // namespace moxserver

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
        case DLL_THREAD_ATTACH: moxserver::g_module.store(instance); break;
        case DLL_PROCESS_DETACH:
        case DLL_THREAD_DETACH: moxserver::g_module.store(nullptr); break;
        default: break;
    }
    return TRUE;
}

namespace {
// Nothing calls DllMain on ELF: the module reports its own load and unload, with the
// handle of the object that holds this code.
__attribute__((constructor)) void OnModuleLoad() {
    DllMain(compat_ModuleFromAddress(reinterpret_cast<const void*>(&OnModuleLoad)), DLL_PROCESS_ATTACH, nullptr);
}
__attribute__((destructor)) void OnModuleUnload() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
}  // namespace
