// CMoxSingleLock: a scoped hold on a critical section (recursive), entered at
// construction and left at destruction. Not copyable.
#pragma once
#include <cstdint>
#include "compat/windows.h"

class CMoxSingleLock {
public:
    /// Enters the section.
    explicit CMoxSingleLock(CRITICAL_SECTION* section) : m_pSection(section), m_bLocked(0) {
        EnterCriticalSection(m_pSection);
        m_bLocked = 1;
    }
    CMoxSingleLock(const CMoxSingleLock&) = delete;
    CMoxSingleLock& operator=(const CMoxSingleLock&) = delete;
    /// Leaves the section if this lock still holds it.
    virtual ~CMoxSingleLock() {
        if (m_bLocked) LeaveCriticalSection(m_pSection);
        m_bLocked = 0;
    }

private:
    CRITICAL_SECTION* m_pSection;
    std::int32_t m_bLocked;
};
