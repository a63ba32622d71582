// The registry calls the module makes, over a persistent SQLite hive on POSIX.
// Hive location: $MOX_REGISTRY, else $XDG_DATA_HOME/mox/registry.db
// (~/.local/share/mox/registry.db). Result codes keep their Windows meaning.
#pragma once
#ifdef _WIN32
#include <windows.h>
namespace compat {
/// What HKEY_CLASSES_ROOT is here, for messages: the system registry.
const char* RegistryPath();
}  // namespace compat
#else
#include "compat/hresult.h"

struct MoxRegKey;
using HKEY = MoxRegKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

struct SECURITY_ATTRIBUTES;

LONG RegCreateKeyExW(HKEY parent, const wchar_t* subKey, DWORD reserved, wchar_t* className, DWORD options,
                     REGSAM access, SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LONG RegOpenKeyExW(HKEY parent, const wchar_t* subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCloseKey(HKEY key);
/// data/size are bytes; REG_SZ data is wide text including its NUL.
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
/// Subkeys in name order; ERROR_NO_MORE_ITEMS past the last. nameCount in characters
/// (in: capacity including NUL; out: length without NUL).
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameCount, DWORD* reserved, wchar_t* className,
                   DWORD* classCount, void* lastWriteTime);
/// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKeyW(HKEY parent, const wchar_t* subKey);
LONG RegDeleteValueW(HKEY key, const wchar_t* valueName);

namespace compat {
/// The hive file in use (MOX_REGISTRY or the XDG default), as UTF-8.
const char* RegistryPath();

/// Makes the Reg* calls of this thread, while it lives, one transaction of the hive:
/// other processes and threads see all of them or none, and none of theirs comes in
/// between (they wait). Rolled back unless committed. Scopes nest (an inner one is a
/// savepoint). Keep it short and on one thread: it holds the hive for its life.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;
    /// False when the hive could not be opened for writing (nothing will be kept).
    bool Ok() const { return m_open; }
    /// Keeps everything written in the scope; false when that failed (all is undone).
    bool Commit();

private:
    bool m_open = false;
    bool m_nested = false;
};
}  // namespace compat
#endif

#ifdef _WIN32
namespace compat {
/// Each Reg* call of the Windows registry stands alone: the scope groups nothing there.
class RegistryTransaction {
public:
    bool Ok() const { return true; }
    bool Commit() { return true; }
};
}  // namespace compat
#endif
