// CMoxSingleLock: a scoped lock over a Windows critical section (recursive), held from
// construction to destruction. Not copyable.
#pragma once
#include <cstdint>
#include "compat/sync.h"

class CMoxSingleLock {
public:
    /// Enters the section (a null section locks nothing).
    explicit CMoxSingleLock(CRITICAL_SECTION* section) : m_pSection(section), m_bLocked(0) {
        if (m_pSection) {
            EnterCriticalSection(m_pSection);
            m_bLocked = 1;
        }
    }
    CMoxSingleLock(const CMoxSingleLock&) = delete;
    CMoxSingleLock& operator=(const CMoxSingleLock&) = delete;
    /// Leaves the section if this lock entered it.
    virtual ~CMoxSingleLock() {
        if (m_bLocked) {
            LeaveCriticalSection(m_pSection);
            m_bLocked = 0;
        }
    }

private:
    CRITICAL_SECTION* m_pSection;
    std::int32_t m_bLocked;
};
