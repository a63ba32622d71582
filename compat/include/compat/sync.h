// Critical sections (recursive, as on Windows) and interlocked counters.
// InterlockedIncrement/Decrement return the new value.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include "compat/hresult.h"

// Provides the Windows critical-section and interlocked calls over a pthread mutex and
// sequentially consistent atomic builtins. A section must be initialised before it is first
// entered, left once for each time it was entered, and deleted only when no thread uses it.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

inline LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG desired, LONG expected) {
    // On a mismatch the builtin stores the current value in expected; on a match expected equals
    // it already. With 5 in *p and 3 expected, *p stays 5 and 5 is returned.
    __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;  // the initial value, as on Windows
}
#endif
