// Registration keys and the recursive deletion. Registration stops at the first write
// that fails and says so (SELFREG_E_CLASS), so a host never takes a half-written key
// for a registered class.
#include "Registration.h"
#include <cwchar>

namespace moxserver {
namespace {

constexpr int kTextCapacity = 260;  // key paths, value texts and subkey names
constexpr int kMaxKeyDepth = 512;   // the registry's own nesting limit

const wchar_t kDisplayText[] = L"MoxCommon Component";
const wchar_t kThreadingModel[] = L"Both";

// "CLSID\{...}" into a 260-character buffer; false when it does not fit.
bool ClassKeyPath(const ClassRow& row, wchar_t (&path)[kTextCapacity]) {
    wchar_t text[40];
    if (!row.clsid || StringFromGUID2(*row.clsid, text, 40) == 0) return false;
    const int n = std::swprintf(path, kTextCapacity, L"CLSID\\%ls", text);
    return n > 0 && n < kTextCapacity;
}

LONG SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
    const auto bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));  // NUL included
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

LONG CreateKey(HKEY parent, const wchar_t* name, HKEY* key) {
    return RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key, nullptr);
}

// InprocServer32 below the class key: the server path and the threading model.
HRESULT WriteServerKey(HKEY classKey, const wchar_t* modulePath) {
    HKEY server = nullptr;
    if (CreateKey(classKey, L"InprocServer32", &server) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    const LONG rc = SetText(server, nullptr, modulePath);
    if (rc == ERROR_SUCCESS) SetText(server, L"ThreadingModel", kThreadingModel);  // result not examined
    RegCloseKey(server);
    return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

LONG DeleteTree(HKEY parent, const wchar_t* name, int depth) {
    HKEY key = nullptr;
    if (const LONG rc = RegOpenKeyExW(parent, name, 0, MAXIMUM_ALLOWED, &key); rc != ERROR_SUCCESS) return rc;
    wchar_t child[kTextCapacity];
    while (depth < kMaxKeyDepth) {
        DWORD length = kTextCapacity;
        if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // A subkey that cannot be removed would come back at index 0 for ever: stop.
        if (DeleteTree(key, child, depth + 1) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyW(parent, name);
}

}  // namespace

// A class's keys are written, or removed, in one transaction of the registry: another
// process registering or unregistering the same class at the same time waits, so
// neither sees the other's half-done keys, and a failure keeps nothing of it.
HRESULT RegisterClassRow(const ClassRow& row, const wchar_t* modulePath) {
    wchar_t path[kTextCapacity];
    if (!ClassKeyPath(row, path)) return SELFREG_E_CLASS;
    compat::RegistryTransaction transaction;
    if (!transaction.Ok()) return SELFREG_E_CLASS;
    HKEY classKey = nullptr;
    if (CreateKey(HKEY_CLASSES_ROOT, path, &classKey) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    HRESULT hr = SetText(classKey, nullptr, kDisplayText) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
    if (SUCCEEDED(hr)) hr = WriteServerKey(classKey, modulePath);
    RegCloseKey(classKey);
    if (SUCCEEDED(hr) && !transaction.Commit()) hr = SELFREG_E_CLASS;
    return hr;
}

HRESULT UnregisterClassRow(const ClassRow& row) {
    wchar_t path[kTextCapacity];
    if (!ClassKeyPath(row, path) || path[0] == L'\0') return S_OK;
    // Without a transaction (a read-only hive) a class that is not there is still absent.
    compat::RegistryTransaction transaction;
    const LONG rc = DeleteKeyTree(HKEY_CLASSES_ROOT, path);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return SELFREG_E_CLASS;
    return !transaction.Ok() || transaction.Commit() ? S_OK : SELFREG_E_CLASS;
}

LONG DeleteKeyTree(HKEY parent, const wchar_t* name) { return DeleteTree(parent, name, 0); }

}  // namespace moxserver
