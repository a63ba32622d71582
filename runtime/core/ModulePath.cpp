// The module search path: the folders of MOX_MODULE_PATH, in order, and in each the
// modules (lib*.so; *.dll on Windows) in name order; the first whose DllGetClassObject knows the class wins.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include "compat/loader.h"
#include "compat/path.h"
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
    for (fs::directory_iterator it(compat::PathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec))
        if (IsModuleName(compat::Utf8FromPath(it->path().filename())) && it->is_regular_file(ec))
            modules.push_back(it->path());
    std::sort(modules.begin(), modules.end());
    return modules;
}

// A folder of modules usually holds the platform's own libraries too (the install's lib/):
// a second copy, from another place, of a library the process already runs and that is no
// module would bring its own process-wide state (logger, FFmpeg's log callback), so such a
// file is not loaded. Another copy of a module may load: a module keeps to itself.
bool IsOtherCopyOfLoadedLibrary(const fs::path& candidate, const std::vector<std::string>& loaded) {
    for (const std::string& path : loaded) {
        const fs::path running = compat::PathFromUtf8(path);
        if (running.filename() != candidate.filename()) continue;
        std::error_code ec;
        if (!fs::equivalent(running, candidate, ec) && !compat::LoadedModuleExports(path, "DllGetClassObject"))
            return true;
    }
    return false;
}

HRESULT AskModule(const fs::path& module, REFCLSID clsid, IClassFactory** factory) {
    std::string error;
    const compat::LoadedModule handle = LoadServer(compat::FromUtf8(compat::Utf8FromPath(module)), &error);
    auto entry = reinterpret_cast<GetClassObjectFunction>(compat::ModuleSymbol(handle, "DllGetClassObject"));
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
    const std::vector<std::string> loaded = compat::LoadedModulePaths();
    for (const std::string& folder : Folders(list))
        for (const fs::path& module : ModulesIn(folder))
            if (!IsOtherCopyOfLoadedLibrary(module, loaded) && SUCCEEDED(AskModule(module, clsid, factory)))
                return S_OK;
    return REGDB_E_CLASSNOTREG;
}

}  // namespace moxrt
