// Symbol visibility of the platform library and the value library.
#pragma once
#if defined(_WIN32)
#define MOX_EXPORT __declspec(dllexport)
#define MOX_IMPORT __declspec(dllimport)
#else
#define MOX_EXPORT __attribute__((visibility("default")))
#define MOX_IMPORT __attribute__((visibility("default")))
#endif

#ifdef MOX_BUILDING_PLATFORM
#define MOX_PLATFORM_API MOX_EXPORT
#else
#define MOX_PLATFORM_API MOX_IMPORT
#endif

#ifdef MOX_BUILDING_VALUES
#define MOX_VALUES_API MOX_EXPORT
#else
#define MOX_VALUES_API MOX_IMPORT
#endif
