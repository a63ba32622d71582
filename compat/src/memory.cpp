// Physical memory from the page counts the system publishes.
#include "compat/memory.h"
#include <unistd.h>

// Multiplies page counts by the page size to report total and available bytes, and fails with 0
// unless the caller has set dwLength to the structure's size.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return 0;
    const long pages = sysconf(_SC_PHYS_PAGES), available = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    status->ullTotalPhys = static_cast<DWORDLONG>(pages) * static_cast<DWORDLONG>(size);
    status->ullAvailPhys = available > 0 ? static_cast<DWORDLONG>(available) * static_cast<DWORDLONG>(size) : 0;
    // With 1000 bytes in total and 333 available, 333 * 100 / 1000 truncates to 33, so the load is
    // 67.
    if (status->ullAvailPhys)
        status->dwMemoryLoad = static_cast<DWORD>(100 - status->ullAvailPhys * 100 / status->ullTotalPhys);
    return 1;
}
