// The framework's small helpers, each once: saturation and truncation into integers,
// the length of a frame range, the properties of any object and typed property reads
// with a fallback. Header-only.
#pragma once
#include <cstdint>
#include "mox/IMoxProperties.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

namespace moxshared {

// Saturation into int32 and truncation into int64 (NaN gives 0) have one body, in the
// contract, where the audio frame formula needs them.
using ::mox::detail::SatInt32;
using ::mox::detail::TruncInt64;

/// Frames in a range: end - start + 1, or 0 when end is below start. 64-bit: a caller
/// that follows the timeline's 32-bit rule converts the result (wrapping) itself.
constexpr std::int64_t RangeLength(const MoxRange& r) {
    return r.end < r.start ? 0 : static_cast<std::int64_t>(r.end) - r.start + 1;
}

/// One of an object's interfaces (null when it lacks it or object is null).
template <class T>
CMoxComPtr<T> As(IUnknown* object, REFIID iid) {
    CMoxComPtr<T> result;
    if (object) object->QueryInterface(iid, result.OutVoid());
    return result;
}

/// The properties of the object behind any interface (a render lands on its owner).
inline CMoxComPtr<IMoxProperties> PropertiesOf(IUnknown* object) {
    return As<IMoxProperties>(object, IID_IMoxProperties);
}

inline HRESULT Read(IMoxProperties* props, const wchar_t* key, std::int32_t* out) { return props->GetInt(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, MoxRange* out) { return props->GetRange(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, MoxRational* out) {
    return props->GetRational(key, out);
}
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, MoxSize* out) { return props->GetSize(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, MoxRectF* out) { return props->GetRectF(key, out); }
inline HRESULT Read(IMoxProperties* props, const wchar_t* key, GUID* out) { return props->GetGuid(key, out); }

/// The typed value of key, or fallback when props is null or the read fails.
template <class T>
T ReadOr(IMoxProperties* props, const wchar_t* key, const T& fallback) {
    T value = fallback;
    if (!props || FAILED(Read(props, key, &value))) return fallback;
    return value;
}

/// The reads with the framework's defaults: 0, the empty range [0, -1], the rate 0/1.
inline std::int32_t ReadInt(IMoxProperties* props, const wchar_t* key, std::int32_t fallback = 0) {
    return ReadOr(props, key, fallback);
}
inline MoxRange ReadRange(IMoxProperties* props, const wchar_t* key) { return ReadOr(props, key, MoxRange{0, -1}); }
inline MoxRational ReadRational(IMoxProperties* props, const wchar_t* key) {
    return ReadOr(props, key, MoxRational{0, 1});
}
inline MoxRectF ReadRectF(IMoxProperties* props, const wchar_t* key, const MoxRectF& fallback) {
    return ReadOr(props, key, fallback);
}

}  // namespace moxshared
