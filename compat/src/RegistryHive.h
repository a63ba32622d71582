// The hive behind the Reg* calls: one SQLite connection to the current hive file,
// key handles, path walking. Internal to compat; every call holds HiveLock.
#pragma once
#include <sqlite3.h>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "compat/registry.h"

struct MoxRegKey {
    std::int64_t id;           // row of the keys table
    std::uint64_t generation;  // which opened hive file the id belongs to
};

namespace compat::hive {

/// A prepared statement with bound parameters; finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return m_stmt != nullptr; }
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, const std::string& text);
    Statement& BindBlob(int index, const void* data, std::size_t size);
    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    std::int64_t ColumnInt(int column);
    std::string ColumnText(int column);
    const void* ColumnBlob(int column, std::size_t* size);

private:
    sqlite3_stmt* m_stmt = nullptr;
};

/// Serialises access to the hive and (re)opens the file that MOX_REGISTRY or the XDG
/// default names now, so a test that points MOX_REGISTRY elsewhere gets a fresh hive.
class HiveLock {
public:
    HiveLock();
    /// ERROR_SUCCESS or ERROR_CANTOPEN.
    LONG Open();
    sqlite3* Db() const;
    /// Key row of a handle: predefined roots map to fixed rows. ERROR_INVALID_HANDLE for
    /// a handle that is not open, ERROR_KEY_DELETED for a key removed meanwhile.
    LONG Resolve(HKEY key, std::int64_t* id);
    /// A new handle for a key row (null when memory runs out).
    HKEY NewHandle(std::int64_t id);
    /// Forgets and frees a handle; false when it was not open.
    bool CloseHandle(HKEY key);

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

/// Write transaction (BEGIN IMMEDIATE so parallel writers wait on the busy timeout
/// instead of failing on the upgrade, and begin again when still busy after it);
/// rolled back unless committed. Inside a compat::RegistryTransaction of this thread
/// it is a savepoint of that one. Needs the hive lock.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    bool Ok() const { return m_open; }
    bool Commit();

private:
    sqlite3* m_db;
    bool m_nested;
    bool m_open;
};

/// Splits "a\b\c" into names; false for an empty component or a name longer than 255.
bool SplitPath(const wchar_t* path, std::vector<std::string>* names);
/// Child row by name (case-insensitive): ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_CANTREAD.
LONG FindChild(sqlite3* db, std::int64_t parent, const std::string& name, std::int64_t* id);
/// Walks names below parent: the row of the last one.
LONG Walk(sqlite3* db, std::int64_t parent, const std::vector<std::string>& names, std::int64_t* id);
LONG InsertChild(sqlite3* db, std::int64_t parent, const std::string& name, std::int64_t* id);
/// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE.
bool IsPredefined(HKEY key);
/// The fixed rows of the predefined keys (never deleted).
bool IsRootRow(std::int64_t id);
/// Value name as stored: null and "" both name the default value.
std::string ValueName(const wchar_t* name);

}  // namespace compat::hive
