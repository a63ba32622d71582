// The SQLite hive: schema, location, connection and handle bookkeeping. Key and value
// names reach SQL only as bound parameters.
#include "RegistryHive.h"
#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_set>
#include "compat/text.h"

namespace compat::hive {
namespace {

constexpr std::int64_t kRootIds[] = {1, 2, 3};  // HKCR, HKCU, HKLM
constexpr int kBusyTimeoutMs = 10000;
constexpr int kBusyRetries = 5;
constexpr int kRetryPauseMs = 20;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS \"values\"(key_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB, PRIMARY KEY(key_id, name));"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES"
    " (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE');";

struct State {
    std::recursive_mutex mutex;  // recursive: the calls inside a RegistryTransaction take it again
    int scopes = 0;              // open RegistryTransactions (of the thread that holds the mutex)
    sqlite3* db = nullptr;
    std::string path;
    std::uint64_t generation = 0;
    std::unordered_set<MoxRegKey*> handles;
};

State& GetState() {
    static State* state = new State;  // outlives every static destructor that may close keys
    return *state;
}

std::string CurrentPath() {
    if (const char* p = std::getenv("MOX_REGISTRY"); p && *p) return p;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/mox/registry.db";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/mox/registry.db";
}

// mkdir -p of the folder that holds path.
void MakeParentFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

// A write that is still busy after the busy timeout (another process holds the hive
// for that long, or SQLite refuses to wait to avoid a deadlock) is tried again, a
// bounded number of times.
int ExecRetrying(sqlite3* db, const char* sql) {
    for (int attempt = 0;; ++attempt) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt == kBusyRetries) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs * (attempt + 1)));
    }
}

// Both tables and the three root rows: a reader needs nothing written.
bool HasSchema(sqlite3* db) {
    Statement roots(db, "SELECT count(*) FROM keys WHERE id IN (1, 2, 3)");
    Statement values(db, "SELECT 1 FROM \"values\" LIMIT 1");
    return roots.Ok() && values.Ok() && roots.Step() == SQLITE_ROW && roots.ColumnInt(0) == 3;
}

bool WriteSchema(sqlite3* db) {
    if (ExecRetrying(db, "BEGIN IMMEDIATE;") != SQLITE_OK) return false;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK && ExecRetrying(db, "COMMIT;") == SQLITE_OK)
        return true;
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return false;
}

// A hive the process may not write (a read-only file) opens read-only: every read
// works, every write fails. The schema is written only when it is missing.
sqlite3* OpenHive(const std::string& path) {
    MakeParentFolders(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (HasSchema(db) || WriteSchema(db)) return db;
    sqlite3_close(db);
    return nullptr;
}

std::int64_t PredefinedRoot(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000002u) return kRootIds[value - 0x80000000u];
    return 0;
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}
Statement::~Statement() { sqlite3_finalize(m_stmt); }
Statement& Statement::Bind(int index, std::int64_t value) {
    if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}
Statement& Statement::Bind(int index, const std::string& text) {
    if (m_stmt) sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}
Statement& Statement::BindBlob(int index, const void* data, std::size_t size) {
    if (m_stmt) sqlite3_bind_blob64(m_stmt, index, size ? data : "", size, SQLITE_TRANSIENT);
    return *this;
}
int Statement::Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
std::int64_t Statement::ColumnInt(int column) { return sqlite3_column_int64(m_stmt, column); }
std::string Statement::ColumnText(int column) {
    const auto* text = sqlite3_column_text(m_stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(m_stmt, column)) : "";
}
const void* Statement::ColumnBlob(int column, std::size_t* size) {
    const void* data = sqlite3_column_blob(m_stmt, column);
    *size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
    return data;
}

HiveLock::HiveLock() : m_lock(GetState().mutex) {}

LONG HiveLock::Open() {
    State& s = GetState();
    const std::string path = CurrentPath();
    if (s.db && (path == s.path || s.scopes > 0)) return ERROR_SUCCESS;  // a scope keeps its file
    if (s.db) sqlite3_close(s.db);
    s.db = OpenHive(path);
    s.path = path;
    ++s.generation;  // handles into the previous file are no longer valid
    return s.db ? ERROR_SUCCESS : ERROR_CANTOPEN;
}

sqlite3* HiveLock::Db() const { return GetState().db; }

LONG HiveLock::Resolve(HKEY key, std::int64_t* id) {
    State& s = GetState();
    if (const std::int64_t root = PredefinedRoot(key)) {
        *id = root;
        return ERROR_SUCCESS;
    }
    if (!key || !s.handles.count(key) || key->generation != s.generation) return ERROR_INVALID_HANDLE;
    Statement exists(s.db, "SELECT 1 FROM keys WHERE id = ?1");
    const int rc = exists.Bind(1, key->id).Step();
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    *id = key->id;
    return ERROR_SUCCESS;
}

HKEY HiveLock::NewHandle(std::int64_t id) {
    State& s = GetState();
    try {
        auto handle = std::make_unique<MoxRegKey>(MoxRegKey{id, s.generation});
        s.handles.insert(handle.get());
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

bool HiveLock::CloseHandle(HKEY key) {
    State& s = GetState();
    if (!s.handles.erase(key)) return false;
    delete key;
    return true;
}

Transaction::Transaction(sqlite3* db)
    : m_db(db),
      m_nested(GetState().scopes > 0),
      m_open(ExecRetrying(db, m_nested ? "SAVEPOINT step;" : "BEGIN IMMEDIATE;") == SQLITE_OK) {}

Transaction::~Transaction() {
    if (m_open)
        sqlite3_exec(m_db, m_nested ? "ROLLBACK TO step; RELEASE step;" : "ROLLBACK;", nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
    if (!m_open) return false;
    m_open = false;
    if (ExecRetrying(m_db, m_nested ? "RELEASE step;" : "COMMIT;") == SQLITE_OK) return true;
    sqlite3_exec(m_db, m_nested ? "ROLLBACK TO step; RELEASE step;" : "ROLLBACK;", nullptr, nullptr, nullptr);
    return false;
}

bool SplitPath(const wchar_t* path, std::vector<std::string>* names) {
    names->clear();
    if (!path || !*path) return true;
    std::wstring part;
    for (const wchar_t* p = path;; ++p) {
        if (*p == L'\\' || *p == L'\0') {
            if (part.empty() || part.size() > 255) return false;
            names->push_back(compat::ToUtf8(part));
            part.clear();
            if (*p == L'\0') return true;
        } else {
            part += *p;
        }
    }
}

LONG FindChild(sqlite3* db, std::int64_t parent, const std::string& name, std::int64_t* id) {
    Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    const int rc = find.Bind(1, parent).Bind(2, name).Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return ERROR_CANTREAD;
    *id = find.ColumnInt(0);
    return ERROR_SUCCESS;
}

LONG Walk(sqlite3* db, std::int64_t parent, const std::vector<std::string>& names, std::int64_t* id) {
    *id = parent;
    for (const std::string& name : names)
        if (const LONG rc = FindChild(db, *id, name, id); rc != ERROR_SUCCESS) return rc;
    return ERROR_SUCCESS;
}

LONG InsertChild(sqlite3* db, std::int64_t parent, const std::string& name, std::int64_t* id) {
    Statement insert(db, "INSERT INTO keys(parent, name) VALUES (?1, ?2)");
    if (insert.Bind(1, parent).Bind(2, name).Step() != SQLITE_DONE) return ERROR_CANTWRITE;
    *id = sqlite3_last_insert_rowid(db);
    return ERROR_SUCCESS;
}

bool IsPredefined(HKEY key) { return PredefinedRoot(key) != 0; }

bool IsRootRow(std::int64_t id) { return id >= kRootIds[0] && id <= kRootIds[2]; }

std::string ValueName(const wchar_t* name) { return name ? compat::ToUtf8(name) : std::string(); }

}  // namespace compat::hive

namespace compat {

// The hive mutex stays locked by this thread for the scope's life, so the calls in it
// (which take it again) are the only ones on the shared connection meanwhile.
RegistryTransaction::RegistryTransaction() {
    hive::State& s = hive::GetState();
    s.mutex.lock();
    hive::HiveLock hive;
    if (hive.Open() != ERROR_SUCCESS) return;
    m_nested = s.scopes > 0;
    m_open = hive::ExecRetrying(s.db, m_nested ? "SAVEPOINT scope;" : "BEGIN IMMEDIATE;") == SQLITE_OK;
    if (m_open) ++s.scopes;
}

RegistryTransaction::~RegistryTransaction() {
    hive::State& s = hive::GetState();
    if (m_open) {
        sqlite3_exec(s.db, m_nested ? "ROLLBACK TO scope; RELEASE scope;" : "ROLLBACK;", nullptr, nullptr, nullptr);
        --s.scopes;
    }
    s.mutex.unlock();
}

bool RegistryTransaction::Commit() {
    if (!m_open) return false;
    hive::State& s = hive::GetState();
    m_open = false;
    --s.scopes;
    if (hive::ExecRetrying(s.db, m_nested ? "RELEASE scope;" : "COMMIT;") == SQLITE_OK) return true;
    sqlite3_exec(s.db, m_nested ? "ROLLBACK TO scope; RELEASE scope;" : "ROLLBACK;", nullptr, nullptr, nullptr);
    return false;
}

namespace {
// What RegistryPath hands out: one text per thread, kept until the thread's next call.
thread_local std::string t_registryPath;
}  // namespace

const char* RegistryPath() {
    t_registryPath = hive::CurrentPath();
    return t_registryPath.c_str();
}
}  // namespace compat
