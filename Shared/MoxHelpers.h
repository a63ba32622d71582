// The framework's small helpers, each once: saturation and truncation into integers,
// the length of a frame range, the properties of any object, typed property reads with
// a fallback, and the audio renders' frame byte offsets. Header-only.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include "mox/IMoxProperties.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

namespace moxshared {

/// The 64-bit value clamped into int32.
constexpr std::int32_t SatInt32(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

/// Truncation toward zero, clamped into int64 (NaN gives 0): frame rates of 0 or
/// absurd settings must not turn into undefined conversions.
inline std::int64_t TruncInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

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

/// Byte offset of frame p at bps bytes per second and fps frames per second, rounded to
/// the nearest byte and down to a multiple of 4 (one sample pair): every audio render
/// sizes its frames with it, so a run of frames holds each sample exactly once.
inline std::int64_t MoxAudioByteOffset(std::int64_t p, std::int32_t bps, double fps) {
    const std::int64_t offset = moxshared::TruncInt64(static_cast<double>(p * bps) / fps + 0.5);
    return offset & ~static_cast<std::int64_t>(3);
}
