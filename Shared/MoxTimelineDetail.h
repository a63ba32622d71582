// Helpers shared by the timeline base's files: typed reads with a fallback, frame
// range lengths, and the interfaces a clip is asked for.
#pragma once
#include <cstdint>
#include "mox/IMoxProperties.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

namespace moxtimeline {

inline HRESULT Read(IMoxProperties* props, const wchar_t* key, std::int32_t* out) { return props->GetInt(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, MoxRange* out) { return props->GetRange(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, MoxRational* out) { return props->GetRational(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, MoxSize* out) { return props->GetSize(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, GUID* out) { return props->GetGuid(key, out); }

/// The typed value of key, or fallback when props is null or the read fails.
template <class T>
T ReadOr(IMoxProperties* props, const wchar_t* key, const T& fallback) {
    T value = fallback;
    if (!props || FAILED(Read(props, key, &value))) return fallback;
    return value;
}

/// A typed value carried by a CMoxValue, or fallback when it is not of that type.
template <class T>
T ValueOr(const CMoxValue& value, const T& fallback) {
    T typed = fallback;
    if (value.To(&typed) != MOX_CONV_OK) return fallback;
    return typed;
}

/// end - start + 1 in 32-bit arithmetic (wrapping), or 0 when end is below start.
inline std::int32_t RangeLength(const MoxRange& r) {
    if (r.end < r.start) return 0;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(r.end) - r.start + 1);
}

inline bool SameRange(const MoxRange& a, const MoxRange& b) { return a.start == b.start && a.end == b.end; }

/// Saturates a 64-bit frame count or position to int32.
inline std::int32_t ClampToInt32(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

/// One of a clip's other interfaces (null when it lacks it).
template <class T>
CMoxComPtr<T> As(IUnknown* object, REFIID iid) {
    CMoxComPtr<T> result;
    if (object) object->QueryInterface(iid, result.OutVoid());
    return result;
}

inline CMoxComPtr<IMoxProperties> PropsOf(IUnknown* clip) { return As<IMoxProperties>(clip, IID_IMoxProperties); }

}  // namespace moxtimeline
