// The 16-byte identifier, its equality, and compile-time parsing of registry text.
// CLSIDFromString / StringFromGUID2 give the Windows text conversions.
#pragma once
#include <cstdint>
#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#include "compat/hresult.h"

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

/// All 16 bytes compared.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

/// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) into a wide text.
/// Returns S_OK, or CO_E_CLASSSTRING for a malformed text (the output is then zeroed).
HRESULT CLSIDFromString(const wchar_t* text, CLSID* out);
/// Writes the braced upper-case text (38 characters and a NUL); returns 39, or 0 when
/// the buffer holds fewer than 39 characters.
int StringFromGUID2(REFGUID guid, wchar_t* buffer, int count);
#endif

namespace compat {
namespace detail {
constexpr unsigned HexDigit(char c) {
    return (c >= '0' && c <= '9')   ? unsigned(c - '0')
           : (c >= 'a' && c <= 'f') ? unsigned(c - 'a' + 10)
           : (c >= 'A' && c <= 'F') ? unsigned(c - 'A' + 10)
                                    : throw "bad hex digit in GUID literal";
}
constexpr std::uint64_t Hex(const char* s, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v * 16 + HexDigit(s[i]);
    return v;
}
}  // namespace detail

/// Compile-time GUID from "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (36 characters).
constexpr GUID MakeGuid(const char (&s)[37]) {
    using detail::Hex;
    return GUID{static_cast<std::uint32_t>(Hex(s, 8)),
                static_cast<std::uint16_t>(Hex(s + 9, 4)),
                static_cast<std::uint16_t>(Hex(s + 14, 4)),
                {static_cast<std::uint8_t>(Hex(s + 19, 2)), static_cast<std::uint8_t>(Hex(s + 21, 2)),
                 static_cast<std::uint8_t>(Hex(s + 24, 2)), static_cast<std::uint8_t>(Hex(s + 26, 2)),
                 static_cast<std::uint8_t>(Hex(s + 28, 2)), static_cast<std::uint8_t>(Hex(s + 30, 2)),
                 static_cast<std::uint8_t>(Hex(s + 32, 2)), static_cast<std::uint8_t>(Hex(s + 34, 2))}};
}
}  // namespace compat

/// Declares an identifier constant shared by every translation unit.
#define MOX_DEFINE_GUID(name, text) inline constexpr GUID name = compat::MakeGuid(text)
