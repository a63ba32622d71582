// Module handles are the load addresses of shared objects (as on Windows); names and
// attributes come from the dynamic loader and stat().
#include "compat/module.h"
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <string>
#include "compat/text.h"

namespace {

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The absolute path of the object loaded at `base`, or empty when none is.
std::string ModulePath(HMODULE base) {
    if (!base) return ExecutablePath();
    Dl_info info{};
    if (!dladdr(base, &info) || info.dli_fbase != base) return {};
    if (!info.dli_fname || !*info.dli_fname) return ExecutablePath();
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

}  // namespace

HMODULE compat_ModuleFromAddress(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info)) return nullptr;
    return info.dli_fbase;
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD count) {
    if (!buffer || count == 0) return 0;
    const std::wstring path = compat::FromUtf8(ModulePath(module));
    if (path.empty()) {
        buffer[0] = L'\0';
        return 0;
    }
    if (path.size() >= count) {  // cut and terminated, the full count returned
        path.copy(buffer, count - 1);
        buffer[count - 1] = L'\0';
        return count;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    return static_cast<DWORD>(path.size());
}

DWORD GetFileAttributesW(const wchar_t* path) {
    if (!path || !*path) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (stat(compat::ToUtf8(path).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}
