// Module discovery (a fixed list of this build's modules) and the loader calls.
#include "Modules.h"
#include <cstdlib>
#include <filesystem>
#include <set>
#include "compat/loader.h"

namespace moxhost {
namespace {

const char* const kModuleNames[] = {MOX_SOURCE_MODULE_FILE, MOX_FILTERS_MODULE_FILE};

std::vector<std::filesystem::path> SearchFolders() {
    std::vector<std::filesystem::path> folders;
    wchar_t self[4096];
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    if (n > 0 && n < 4096) {
        const std::filesystem::path bin = std::filesystem::path(std::wstring(self, n)).parent_path();
        folders.push_back(bin.parent_path() / MOX_INSTALL_LIBDIR);
        folders.push_back(bin.parent_path() / "lib");
        folders.push_back(bin);
    }
    folders.emplace_back(MOX_MODULE_DIR);
    return folders;
}

}  // namespace

void ExposeDefaultModules() {
    const char* set = std::getenv("MOX_MODULE_PATH");
    if (set && *set) return;
#ifdef _WIN32
    const char separator = ';';
#else
    const char separator = ':';
#endif
    std::set<std::string> seen;
    std::string list;
    for (const std::string& module : DefaultModules()) {
        const std::string folder = std::filesystem::path(module).parent_path().string();
        if (seen.insert(folder).second) list += (list.empty() ? "" : std::string(1, separator)) + folder;
    }
    if (list.empty()) return;
#ifdef _WIN32
    _putenv_s("MOX_MODULE_PATH", list.c_str());
#else
    setenv("MOX_MODULE_PATH", list.c_str(), 0);
#endif
}

std::vector<std::string> DefaultModules() {
    std::vector<std::string> modules;
    const auto folders = SearchFolders();
    for (const char* name : kModuleNames) {
        for (const auto& folder : folders) {
            std::error_code ignored;
            if (std::filesystem::is_regular_file(folder / name, ignored)) {
                modules.push_back((folder / name).string());
                break;
            }
        }
    }
    return modules;
}

bool CallModuleEntry(const std::string& path, const char* entry, HRESULT* result, std::string* error) {
    // A bare file name means the file here, not a search of the loader's paths.
    const std::string file = std::filesystem::path(path).has_parent_path() ? path : "./" + path;
    // The loader would block on a FIFO until a writer comes: only regular files are modules.
    std::error_code code;
    if (std::filesystem::exists(file, code) && !std::filesystem::is_regular_file(file, code))
        return *error = "cannot load " + path + ": not a regular file", false;
    std::string reason;
    compat::LoadedModule module = compat::LoadModule(compat::FromUtf8(file), &reason);
    if (!module) {
        *error = "cannot load " + path + ": " + reason;
        return false;
    }
    auto function = reinterpret_cast<HRESULT (*)()>(compat::ModuleSymbol(module, entry));
    if (!function) {
        *error = path + " has no " + entry + " (not a component module)";
        return false;
    }
    *result = function();
    return true;  // modules stay loaded until the process ends, as for any host
}

}  // namespace moxhost
