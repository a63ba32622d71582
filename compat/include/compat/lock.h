// compat::CriticalSection: a critical section (recursive, as on Windows) that is
// initialised when constructed and deleted when destroyed, so no owner writes the pair
// by hand. compat::SectionLock holds one entered for a scope. Neither copies nor moves:
// a section's address is what the threads share.
#pragma once
#include "compat/sync.h"

namespace compat {

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_section); }
    ~CriticalSection() { DeleteCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }
    /// The section itself, for the calls that take one (CMoxSingleLock).
    CRITICAL_SECTION* get() { return &m_section; }

private:
    CRITICAL_SECTION m_section{};  // zeroed, then initialised by the constructor
};

class SectionLock {
public:
    explicit SectionLock(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~SectionLock() { m_section.Leave(); }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CriticalSection& m_section;
};

}  // namespace compat
