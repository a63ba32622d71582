// Module handles on Windows: the loader's own, found from an address inside the module.
#include "compat/module.h"

HMODULE compat_ModuleFromAddress(const void* address) {
    HMODULE module = nullptr;
    if (!address) return nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module)) return nullptr;
    return module;
}
