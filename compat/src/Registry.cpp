// The Reg* calls over the hive, with the Windows result codes: ERROR_FILE_NOT_FOUND
// for a missing key or value, ERROR_MORE_DATA for a short buffer, ERROR_ACCESS_DENIED
// for deleting a key that still has subkeys.
#include <cstring>
#include "RegistryHive.h"
#include "compat/text.h"

using namespace compat::hive;

namespace {

// Opens the hive and resolves `key`: the common head of every call.
LONG Begin(HiveLock& hive, HKEY key, std::int64_t* id) {
    // An open failure is returned as it is, so a key is resolved only against an open hive.
    if (const LONG rc = hive.Open(); rc != ERROR_SUCCESS) return rc;
    return hive.Resolve(key, id);
}

// Creates the missing keys of `names` below parent inside one transaction.
LONG CreatePath(sqlite3* db, std::int64_t parent, const std::vector<std::string>& names, std::int64_t* id,
                bool* created) {
    Transaction tx(db);
    if (!tx.Ok()) return ERROR_CANTWRITE;
    *created = false;
    *id = parent;
    // Each key found or inserted becomes the parent for the next name. For A\B\C with only A
    // present, A is found, B and C are inserted, and created ends up true. With no names, id stays
    // at parent and created stays false.
    for (const std::string& name : names) {
        LONG rc = FindChild(db, *id, name, id);
        if (rc == ERROR_FILE_NOT_FOUND) {
            rc = InsertChild(db, *id, name, id);
            *created = true;
        }
        // Returns without Commit, so keys inserted for earlier names are not kept when a later one
        // fails.
        if (rc != ERROR_SUCCESS) return rc;
    }
    return tx.Commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

bool HasSubkeys(sqlite3* db, std::int64_t id) {
    // One row settles the question, so the query stops at the first subkey.
    Statement any(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    return any.Bind(1, id).Step() != SQLITE_DONE;  // errors count as "has some": refuse
}

// The subkey check runs inside the transaction, so no key can appear below a key
// while it goes.
LONG DeleteRow(sqlite3* db, std::int64_t id) {
    Transaction tx(db);
    if (!tx.Ok()) return ERROR_CANTWRITE;
    if (HasSubkeys(db, id)) return ERROR_ACCESS_DENIED;
    Statement values(db, "DELETE FROM \"values\" WHERE key_id = ?1");
    Statement key(db, "DELETE FROM keys WHERE id = ?1");
    // The values go first, and the key is deleted only if that worked. Both deletions share one
    // commit, so no values are left behind under a key that is gone.
    if (values.Bind(1, id).Step() != SQLITE_DONE || key.Bind(1, id).Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    return tx.Commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

}  // namespace

LONG RegCreateKeyExW(HKEY parent, const wchar_t* subKey, DWORD, wchar_t*, DWORD, REGSAM, SECURITY_ATTRIBUTES*,
                     PHKEY result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> names;
    // The path is split before the hive is locked, so a malformed one is refused without waiting
    // for other users of the hive.
    if (!SplitPath(subKey, &names)) return ERROR_INVALID_PARAMETER;
    HiveLock hive;
    std::int64_t id = 0;
    if (const LONG rc = Begin(hive, parent, &id); rc != ERROR_SUCCESS) return rc;
    bool created = false;
    if (const LONG rc = CreatePath(hive.Db(), id, names, &id, &created); rc != ERROR_SUCCESS) return rc;
    *result = hive.NewHandle(id);
    // CreatePath has committed by now, so the key exists in the hive even when no handle can be
    // made for it.
    if (!*result) return ERROR_OUTOFMEMORY;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY parent, const wchar_t* subKey, DWORD, REGSAM, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> names;
    if (!SplitPath(subKey, &names)) return ERROR_FILE_NOT_FOUND;
    HiveLock hive;
    std::int64_t id = 0;
    if (const LONG rc = Begin(hive, parent, &id); rc != ERROR_SUCCESS) return rc;
    // Walk stands where creation uses CreatePath: a missing key is reported to the caller and not
    // inserted.
    if (const LONG rc = Walk(hive.Db(), id, names, &id); rc != ERROR_SUCCESS) return rc;
    *result = hive.NewHandle(id);
    return *result ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

LONG RegCloseKey(HKEY key) {
    if (IsPredefined(key)) return ERROR_SUCCESS;  // predefined keys are never closed
    HiveLock hive;
    return hive.CloseHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // Null data with size 0 is accepted and stores an empty value.
    if (!data && size) return ERROR_INVALID_PARAMETER;
    HiveLock hive;
    std::int64_t id = 0;
    if (const LONG rc = Begin(hive, key, &id); rc != ERROR_SUCCESS) return rc;
    Transaction tx(hive.Db());
    // Setting a name that exists replaces both its type and its data, which relies on the table
    // holding one row for each key_id and name.
    Statement put(hive.Db(), "INSERT OR REPLACE INTO \"values\"(key_id, name, type, data) VALUES (?1, ?2, ?3, ?4)");
    put.Bind(1, id).Bind(2, ValueName(valueName)).Bind(3, static_cast<std::int64_t>(type)).BindBlob(4, data, size);
    // The order matters: the row is written only in a transaction that began, and committed only
    // if the write succeeded.
    if (!tx.Ok() || put.Step() != SQLITE_DONE || !tx.Commit()) return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    HiveLock hive;
    std::int64_t id = 0;
    if (const LONG rc = Begin(hive, key, &id); rc != ERROR_SUCCESS) return rc;
    Statement get(hive.Db(), "SELECT type, data FROM \"values\" WHERE key_id = ?1 AND name = ?2");
    const int rc = get.Bind(1, id).Bind(2, ValueName(valueName)).Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    // Set before the buffer is checked, so the caller learns the type even when the result is
    // ERROR_MORE_DATA.
    if (type) *type = static_cast<DWORD>(get.ColumnInt(0));
    std::size_t length = 0;
    const void* bytes = get.ColumnBlob(1, &length);
    if (!size) return ERROR_SUCCESS;
    // The capacity is saved before *size is overwritten with the full length. A 20-byte value and
    // an 8-byte buffer give ERROR_MORE_DATA with *size at 20 and data untouched, so the caller can
    // retry with enough room.
    const DWORD capacity = *size;
    *size = static_cast<DWORD>(length);
    // With null data the call is a size query: the caller gets the length and no bytes.
    if (!data) return ERROR_SUCCESS;
    if (capacity < length) return ERROR_MORE_DATA;
    // SQLite returns a null pointer for an empty blob, and memcpy must not be given null even for
    // 0 bytes.
    if (length) std::memcpy(data, bytes, length);
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameCount, DWORD*, wchar_t*, DWORD*, void*) {
    if (!name || !nameCount) return ERROR_INVALID_PARAMETER;
    HiveLock hive;
    std::int64_t id = 0;
    if (const LONG rc = Begin(hive, key, &id); rc != ERROR_SUCCESS) return rc;
    // The fixed order gives an index its meaning from call to call. Adding or deleting a subkey
    // shifts those after it, so a caller that deletes while counting upwards skips keys.
    Statement list(hive.Db(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    const int rc = list.Bind(1, id).Bind(2, static_cast<std::int64_t>(index)).Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    const std::wstring text = compat::FromUtf8(list.ColumnText(0));
    // The extra 1 is for the NUL: a 3-character name needs a capacity of 4. On a short buffer,
    // name and *nameCount are left as they were.
    if (text.size() + 1 > *nameCount) return ERROR_MORE_DATA;
    text.copy(name, text.size());
    // copy() writes no terminator, so it is added here.
    name[text.size()] = L'\0';
    *nameCount = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyW(HKEY parent, const wchar_t* subKey) {
    // Null is refused here, while the create and open calls hand it to SplitPath.
    if (!subKey) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    if (!SplitPath(subKey, &names)) return ERROR_FILE_NOT_FOUND;
    HiveLock hive;
    std::int64_t id = 0;
    if (const LONG rc = Begin(hive, parent, &id); rc != ERROR_SUCCESS) return rc;
    if (const LONG rc = Walk(hive.Db(), id, names, &id); rc != ERROR_SUCCESS) return rc;
    // Tested after the walk, because only the resolved id shows whether the path ended at a root
    // row.
    if (IsRootRow(id)) return ERROR_ACCESS_DENIED;
    return DeleteRow(hive.Db(), id);
}

LONG RegDeleteValueW(HKEY key, const wchar_t* valueName) {
    HiveLock hive;
    std::int64_t id = 0;
    if (const LONG rc = Begin(hive, key, &id); rc != ERROR_SUCCESS) return rc;
    Transaction tx(hive.Db());
    Statement del(hive.Db(), "DELETE FROM \"values\" WHERE key_id = ?1 AND name = ?2");
    if (!tx.Ok() || del.Bind(1, id).Bind(2, ValueName(valueName)).Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    // A DELETE that matches nothing still ends in SQLITE_DONE, so the row count is what reveals a
    // missing value. It must be read before another statement changes rows on this connection.
    if (sqlite3_changes(hive.Db()) == 0) return ERROR_FILE_NOT_FOUND;
    return tx.Commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}
