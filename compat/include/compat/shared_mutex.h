// compat::SharedMutex: a reader/writer lock for std::shared_lock and std::unique_lock.
// On Windows it is a slim reader/writer lock: MinGW's std::shared_mutex sits on the
// posix-threads layer's rwlock, which under contention lets a reader in beside a writer
// (torn reads) or leaves every thread waiting. Elsewhere it is std::shared_mutex. Not
// recursive, neither copies nor moves.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <shared_mutex>
#endif

namespace compat {

#ifdef _WIN32
class SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock() { AcquireSRWLockExclusive(&m_lock); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&m_lock) != 0; }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }
    void lock_shared() { AcquireSRWLockShared(&m_lock); }
    bool try_lock_shared() { return TryAcquireSRWLockShared(&m_lock) != 0; }
    void unlock_shared() { ReleaseSRWLockShared(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
#else
using SharedMutex = std::shared_mutex;
#endif

}  // namespace compat
