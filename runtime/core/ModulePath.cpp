// The module search path: the folders of MOX_MODULE_PATH, in order, and in each the
// modules (lib*.so) in name order; the first whose DllGetClassObject knows the class wins.
#include <dlfcn.h>
#include <link.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include "core/InprocServers.h"

namespace moxrt {
namespace {

namespace fs = std::filesystem;
using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

std::vector<std::string> Folders(const char* list) {
    std::vector<std::string> folders;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t cut = std::min(rest.find(compat::kPathListSeparator), rest.size());
        if (cut > 0) folders.emplace_back(rest.substr(0, cut));  // an empty entry names no folder
        rest.remove_prefix(std::min(cut + 1, rest.size()));
    }
    return folders;
}

bool IsModuleName(const std::string& name) {
    return name.size() > compat::kModulePrefix.size() + compat::kModuleSuffix.size() &&
           name.starts_with(compat::kModulePrefix) && name.ends_with(compat::kModuleSuffix);
}

std::vector<fs::path> ModulesIn(const std::string& folder) {
    std::vector<fs::path> modules;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsModuleName(it->path().filename().string()) && it->is_regular_file(ec)) modules.push_back(it->path());
    std::sort(modules.begin(), modules.end());
    return modules;
}

// Full paths of the shared objects the process has loaded.
std::vector<std::string> LoadedLibraries() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

bool ExportsEntry(const std::string& loaded) {
    void* handle = dlopen(loaded.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    const bool entry = dlsym(handle, "DllGetClassObject") != nullptr;
    dlclose(handle);  // drops the reference RTLD_NOLOAD added
    return entry;
}

// A folder of modules usually holds the platform's own libraries too (the install's lib/):
// a second copy, from another place, of a library the process already runs and that is no
// module would bring its own process-wide state (logger, FFmpeg's log callback), so such a
// file is not loaded. Another copy of a module may load: a module keeps to itself.
bool IsOtherCopyOfLoadedLibrary(const fs::path& candidate, const std::vector<std::string>& loaded) {
    for (const std::string& path : loaded) {
        if (fs::path(path).filename() != candidate.filename()) continue;
        std::error_code ec;
        if (!fs::equivalent(path, candidate, ec) && !ExportsEntry(path)) return true;
    }
    return false;
}

HRESULT AskModule(const fs::path& module, REFCLSID clsid, IClassFactory** factory) {
    std::string error;
    void* handle = LoadServer(module.string(), &error);
    auto entry = handle ? reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject")) : nullptr;
    if (!entry) return REGDB_E_CLASSNOTREG;  // not a module: the search goes on
    const HRESULT hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
    if (SUCCEEDED(hr) && *factory) return hr;
    *factory = nullptr;
    return REGDB_E_CLASSNOTREG;
}

}  // namespace

HRESULT GetModulePathFactory(REFCLSID clsid, IClassFactory** factory) {
    *factory = nullptr;
    const char* list = std::getenv("MOX_MODULE_PATH");
    if (!list || !*list) return REGDB_E_CLASSNOTREG;
    const std::vector<std::string> loaded = LoadedLibraries();
    for (const std::string& folder : Folders(list))
        for (const fs::path& module : ModulesIn(folder))
            if (!IsOtherCopyOfLoadedLibrary(module, loaded) && SUCCEEDED(AskModule(module, clsid, factory))) return S_OK;
    return REGDB_E_CLASSNOTREG;
}

}  // namespace moxrt
