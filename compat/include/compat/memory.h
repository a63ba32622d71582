// The machine's memory, as Windows reports it (GlobalMemoryStatusEx), from sysconf().
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>
#include "compat/hresult.h"

using DWORDLONG = std::uint64_t;

/// The fields the code reads; the rest keep their Windows names and are zero here.
struct MEMORYSTATUSEX {
    DWORD dwLength = sizeof(MEMORYSTATUSEX);  ///< set by the caller, as on Windows
    DWORD dwMemoryLoad = 0;
    DWORDLONG ullTotalPhys = 0;  ///< physical memory in bytes
    DWORDLONG ullAvailPhys = 0;  ///< physical memory not in use, in bytes
    DWORDLONG ullTotalPageFile = 0, ullAvailPageFile = 0, ullTotalVirtual = 0, ullAvailVirtual = 0,
              ullAvailExtendedVirtual = 0;
};

/// Fills total and available physical memory; FALSE (0) when the system cannot say.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
#endif
