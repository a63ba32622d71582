// Registry look-up and the guarded table of loaded servers.
#include "core/InprocServers.h"
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "compat/loader.h"
#include "mox/MoxLogger.h"

namespace moxrt {
namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

// The default value of CLSID\{clsid}\InprocServer32, or empty.
std::wstring ServerPath(REFCLSID clsid) {
    wchar_t text[40];
    // A braced GUID is 38 characters plus the NUL, 39 in all, so 40 holds it and the call cannot
    // run out of room.
    StringFromGUID2(clsid, text, 40);
    const std::wstring path = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    DWORD type = 0, size = 0;
    std::vector<wchar_t> value;
    // With no buffer, this call only reports the type and the size in bytes, from which the buffer
    // for the second call is made.
    LONG rc = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The size counts bytes: with a four-byte wchar_t, 80 bytes give 20 characters plus one.
        // The second read is still told 80, so the last element stays NUL.
        value.resize(size / sizeof(wchar_t) + 1, L'\0');  // room for a NUL the writer left out
        rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    }
    RegCloseKey(key);
    // A value of another type leaves rc at success but the vector empty, so both are tested.
    if (rc != ERROR_SUCCESS || value.empty()) return {};
    // Built from the pointer, the string ends at the first NUL and carries none of the padding.
    return std::wstring(value.data());
}

}  // namespace

// Loads each path once; a failed load is retried on the next request.
compat::LoadedModule LoadServer(const std::wstring& path, std::string* error) {
    static std::mutex mutex;
    static auto* loaded = new std::map<std::wstring, compat::LoadedModule>;
    // Held through the load as well, so two threads asking for one path cannot both load it.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = loaded->find(path); it != loaded->end()) return it->second;
    compat::LoadedModule handle = compat::LoadModule(path, error);
    if (handle) loaded->emplace(path, handle);
    return handle;
}

bool IsRegistered(REFCLSID clsid) { return !ServerPath(clsid).empty(); }

HRESULT GetRegisteredFactory(REFCLSID clsid, IClassFactory** factory) {
    *factory = nullptr;
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    const std::wstring server = ServerPath(clsid);
    if (server.empty()) {
        MOX_LOG(MoxLogLevel::kError,
                L"GetInterface: class %s is not registered: run moxhost register, or set MOX_MODULE_PATH to the "
                L"folder of libMoxSource.so",
                text);
        return REGDB_E_CLASSNOTREG;
    }
    std::string error;
    compat::LoadedModule handle = LoadServer(server, &error);
    if (!handle) {
        const std::wstring reason = compat::FromUtf8(error);
        MOX_LOG(MoxLogLevel::kError, L"GetInterface: cannot load %s for class %s: %s", server.c_str(), text,
                reason.c_str());
        return CO_E_DLLNOTFOUND;
    }
    auto entry = reinterpret_cast<GetClassObjectFunction>(compat::ModuleSymbol(handle, "DllGetClassObject"));
    if (!entry) {
        MOX_LOG(MoxLogLevel::kError, L"GetInterface: %s has no DllGetClassObject", server.c_str());
        return CO_E_ERRORINDLL;
    }
    // The factory arrives with a reference that the caller must release, as CreateFrom does after
    // creating the object.
    const HRESULT hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
    // Whatever a failing server left in the pointer is cleared. A success with a null factory
    // passes through, and CreateFrom answers it with E_UNEXPECTED.
    if (FAILED(hr)) {
        *factory = nullptr;
        MOX_LOG(MoxLogLevel::kError, L"GetInterface: %s has no factory for class %s (0x%08X)", server.c_str(), text,
                static_cast<unsigned>(hr));
    }
    return hr;
}

}  // namespace moxrt
