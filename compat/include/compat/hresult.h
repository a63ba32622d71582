// Result codes and the fixed-width Windows scalar types used across the contract.
// On Windows the same names come from <windows.h>.
#pragma once
#include <cstdint>
#ifdef _WIN32
#include <windows.h>
// Gives the code one vocabulary of result codes and scalar types: <windows.h> supplies it on
// Windows, and fixed-width aliases, constants and macros do elsewhere. A result is a signed 32-bit
// number whose top bit marks failure, so codes are written as unsigned hex, converted by
// MakeHResult, and tested by their sign alone.
constexpr HRESULT MakeHResult(std::uint32_t v) { return static_cast<HRESULT>(v); }
#else

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using LPVOID = void*;
using LSTATUS = LONG;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Failure codes are too large for a positive signed 32-bit number, so the cast makes them
// negative: 0x80004005 becomes -2147467259.
constexpr HRESULT MakeHResult(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
// Not negative, so SUCCEEDED accepts it; a caller that must tell it from S_OK has to compare the
// value.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT NOERROR = 0;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x8004015Fu);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Zero and negative values pass through unchanged, so success stays 0 and a failed HRESULT is not
// wrapped again; 2 becomes 0x80070002. The argument is evaluated more than once, so it must have
// no side effects.
#define HRESULT_FROM_WIN32(x)           \
    ((x) <= 0 ? static_cast<HRESULT>(x) \
              : static_cast<HRESULT>((static_cast<std::uint32_t>(x) & 0x0000FFFFu) | 0x80070000u))
#endif
