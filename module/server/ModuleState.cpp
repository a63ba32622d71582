// The module handle and the lock count. DllMain is called by the Windows loader, and on
// ELF by the load hooks (LoadHooks.cpp).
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
        case DLL_PROCESS_ATTACH: moxserver::g_module.store(instance); break;
        case DLL_PROCESS_DETACH: moxserver::g_module.store(nullptr); break;
        default: break;  // thread notifications say nothing about the module: it stays loaded
    }
    return TRUE;
}
