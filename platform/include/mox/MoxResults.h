// Result codes beyond the COM standard ones, and the value-conversion codes.
#pragma once
#include "compat/hresult.h"

/// Not available, not found (also: a property store key that is absent).
constexpr HRESULT MOX_E_NOTFOUND = MakeHResult(0x80060003u);
/// The clip is already in the timeline.
constexpr HRESULT MOX_E_CLIPEXISTS = MakeHResult(0x80060005u);
/// A property access was vetoed by a hook.
constexpr HRESULT MOX_E_VETOED = MakeHResult(0x80060006u);
/// A render position at or beyond the last frame.
constexpr HRESULT MOX_E_ENDOFRANGE = MakeHResult(0x8006000Au);
/// A typed read of a value stored under a type that does not convert.
constexpr HRESULT MOX_E_TYPEMISMATCH = MakeHResult(0x80020005u);
/// Media that cannot be opened or decoded.
constexpr HRESULT MOX_E_MEDIA = MakeHResult(0x80060010u);

/// Results of ToString / FromString.
constexpr int MOX_CONV_OK = 0;
constexpr int MOX_CONV_NOMEM = 12;
constexpr int MOX_CONV_BADTYPE = 22;
