// Loading in-process servers with the dynamic loader: each object with its own symbols
// (RTLD_LOCAL), every dependency resolved at load (RTLD_NOW).
#include "compat/loader.h"
#include <dlfcn.h>
#include <link.h>

namespace compat {

LoadedModule LoadModule(const std::wstring& path, std::string* error) {
    void* handle = dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* text = dlerror();
        *error = text ? text : "unknown loader error";
    }
    return handle;
}

void* ModuleSymbol(LoadedModule module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

void UnloadModule(LoadedModule module) {
    if (module) dlclose(module);
}

std::vector<std::string> LoadedModulePaths() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

bool LoadedModuleExports(const std::string& path, const char* name) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    const bool found = dlsym(handle, name) != nullptr;
    dlclose(handle);  // drops the reference RTLD_NOLOAD added
    return found;
}

}  // namespace compat
