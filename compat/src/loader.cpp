// Loading in-process servers with the dynamic loader: each object with its own symbols
// (RTLD_LOCAL), every dependency resolved at load (RTLD_NOW).
#include "compat/loader.h"
#include <dlfcn.h>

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

}  // namespace compat
