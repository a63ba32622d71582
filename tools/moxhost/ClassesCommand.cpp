// `moxhost classes`: every class under HKEY_CLASSES_ROOT\CLSID with its threading
// model, server path and display name.
#include <cstdio>
#include <string>
#include "Command.h"
#include "compat/windows.h"

namespace moxhost {
namespace {

// A REG_SZ value below CLSID, or "-" when there is none.
std::string ReadText(const std::wstring& path, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "-";
    wchar_t buffer[1100] = {};
    // The size is in bytes and one character short of the zeroed buffer, so a value stored without
    // a terminator still ends properly. A value too long for it makes the query fail and shows as
    // "-".
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;  // the last character stays NUL
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ || !buffer[0]) return "-";
    return compat::ToUtf8(buffer);
}

void PrintClass(const std::wstring& clsid) {
    // A null value name reads a key's default value: the server path under InprocServer32, the
    // display name under the class itself.
    const std::wstring key = L"CLSID\\" + clsid, server = key + L"\\InprocServer32";
    std::printf("%s  %s  %s  %s\n", compat::ToUtf8(clsid).c_str(), ReadText(server, L"ThreadingModel").c_str(),
                ReadText(server, nullptr).c_str(), ReadText(key, nullptr).c_str());
}

}  // namespace

int RunClasses(const Args& args) {
    Args positional;
    if (!PositionalOnly("classes", args, &positional)) return kExitUsage;
    if (!positional.empty()) return UsageError("classes", "takes no arguments");
    std::printf("registry: %s\n", compat::RegistryPath());
    HKEY root = nullptr;
    const LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &root);
    // Only an unopenable registry is a failure. Any other error, such as a CLSID key that does not
    // exist yet, skips the loop and reports no classes with exit code 0.
    if (rc == ERROR_CANTOPEN) return Fail("classes", "cannot open the registry");
    int count = 0;
    wchar_t name[260];
    for (DWORD i = 0; rc == ERROR_SUCCESS; ++i, ++count) {
        // Must be reset for every key, because the call replaces the capacity with the length of
        // the name it returned.
        DWORD length = 260;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        PrintClass(name);
    }
    if (root) RegCloseKey(root);
    if (count == 0) std::printf("(no classes registered)\n");
    return kExitOk;
}

}  // namespace moxhost
