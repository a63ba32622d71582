// Loading an in-process server and finding its entry points: dlopen/dlsym on POSIX,
// LoadLibraryExW/GetProcAddress on Windows. Modules stay loaded for the process.
#pragma once
#include <string>
#include <vector>
#include "compat/text.h"

namespace compat {
using LoadedModule = void*;
/// Loads the module at `path`; null on failure, with the loader's reason in `error`.
LoadedModule LoadModule(const std::wstring& path, std::string* error);
/// The same for a UTF-8 path.
inline LoadedModule LoadModule(const std::string& path, std::string* error) {
    return LoadModule(FromUtf8(path), error);
}
/// The address of an exported function, or null.
void* ModuleSymbol(LoadedModule module, const char* name);
/// Drops one load of the module (it is unloaded when none is left).
void UnloadModule(LoadedModule module);
/// Full paths (UTF-8) of the shared objects the process has loaded.
std::vector<std::string> LoadedModulePaths();
/// True when the module at `path` is loaded already and exports `name`; loads nothing.
bool LoadedModuleExports(const std::string& path, const char* name);
}  // namespace compat
