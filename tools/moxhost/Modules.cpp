// Module discovery (a fixed list of this build's modules) and dlopen/dlsym calls.
#include "Modules.h"
#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#include <filesystem>

namespace moxhost {
namespace {

const char* const kModuleNames[] = {"libMoxSource.so", "libMoxFilters.so"};

std::vector<std::filesystem::path> SearchFolders() {
    std::vector<std::filesystem::path> folders;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        const std::filesystem::path bin = std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
        folders.push_back(bin.parent_path() / MOX_INSTALL_LIBDIR);
        folders.push_back(bin.parent_path() / "lib");
        folders.push_back(bin);
    }
    folders.emplace_back(MOX_MODULE_DIR);
    return folders;
}

}  // namespace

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
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // The loader would block on a FIFO until a writer comes: only regular files are modules.
    std::error_code code;
    if (std::filesystem::exists(file, code) && !std::filesystem::is_regular_file(file, code))
        return *error = "cannot load " + path + ": not a regular file", false;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* text = dlerror();
        *error = "cannot load " + path + ": " + (text ? text : "unknown error");
        return false;
    }
    auto function = reinterpret_cast<HRESULT (*)()>(dlsym(module, entry));
    if (!function) {
        *error = path + " has no " + entry + " (not a component module)";
        return false;
    }
    *result = function();
    return true;  // modules stay loaded until the process ends, as for any host
}

}  // namespace moxhost
