// Loading in-process servers with the Windows loader. LOAD_WITH_ALTERED_SEARCH_PATH
// makes a module's own folder the first place its dependencies are looked for, so the
// platform DLLs beside a module are found without touching PATH.
#include "compat/loader.h"
#include <windows.h>
#include <psapi.h>
#include <cstdio>

namespace compat {
namespace {

// Wraps the Win32 loader for the rest of the program: it loads a module, looks up a symbol, frees
// the module and lists or probes what the process has mapped. A handle from LoadModule goes to
// ModuleSymbol and finally to UnloadModule, and the last two accept null. Failures come back as
// null or an empty list, and only LoadModule gives a text for the cause.
std::string Win32Message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
    return message.empty() ? std::string(number) : ToUtf8(message) + " (" + number + ")";
}

}  // namespace

LoadedModule LoadModule(const std::wstring& path, std::string* error) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // GetLastError is read right after the failed load, before another call can overwrite the
    // thread's error code.
    if (!module && error) *error = Win32Message(GetLastError());
    return module;
}

void* ModuleSymbol(LoadedModule module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(LoadedModule module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

std::vector<std::string> LoadedModulePaths() {
    std::vector<HMODULE> modules(256);
    DWORD bytes = 0;
    for (;;) {
        const DWORD room = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
        // bytes receives the size needed even when it exceeds room. With 8-byte handles room
        // starts at 2048, so 300 modules report 2400 and the list grows to 300 before the next
        // try.
        if (!K32EnumProcessModules(GetCurrentProcess(), modules.data(), room, &bytes)) return {};
        if (bytes <= room) break;
        modules.resize(bytes / sizeof(HMODULE));  // more were loaded meanwhile: ask again
    }
    // Drops the unused slots. A null handle left here would make GetModuleFileNameW return the
    // executable's own path again.
    modules.resize(bytes / sizeof(HMODULE));
    std::vector<std::string> paths;
    std::wstring buffer(32768, L'\0');
    for (HMODULE module : modules) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n > 0 && n < buffer.size()) paths.push_back(ToUtf8(buffer.substr(0, n)));
    }
    return paths;
}

bool LoadedModuleExports(const std::string& path, const char* name) {
    // GetModuleHandleW takes no reference, so nothing is freed here.
    const HMODULE module = GetModuleHandleW(FromUtf8(path).c_str());
    return module && GetProcAddress(module, name);
}

}  // namespace compat
