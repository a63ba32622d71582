// Module handles, entry-point reason codes, module file names and file attributes.
#pragma once
#ifdef _WIN32
#include <windows.h>
/// Handle of the module that contains `address` (GetModuleHandleExW), or null.
HMODULE compat_ModuleFromAddress(const void* address);
#else
#include "compat/hresult.h"

using HMODULE = void*;
using HINSTANCE = void*;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1u;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10u;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80u;

/// Handle of the shared object that contains `address` (found with dladdr), or null.
HMODULE compat_ModuleFromAddress(const void* address);
/// Full path of the module (UTF-8 from the loader, widened). Returns the characters
/// written without the NUL; on a short buffer the text is cut, NUL-terminated, and
/// `count` is returned, as on Windows. Null module: the main program.
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD count);
/// Attributes of a path given as wide text (sent to the OS as UTF-8).
DWORD GetFileAttributesW(const wchar_t* path);
#endif

#include <string_view>

namespace compat {
/// How an environment variable lists folders, and which files in them are modules.
#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
inline constexpr std::string_view kModulePrefix = "";
inline constexpr std::string_view kModuleSuffix = ".dll";
#else
inline constexpr char kPathListSeparator = ':';
inline constexpr std::string_view kModulePrefix = "lib";
inline constexpr std::string_view kModuleSuffix = ".so";
#endif
}  // namespace compat
