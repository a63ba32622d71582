// Helpers shared by the timeline base's files: the general helpers (MoxHelpers.h) and
// typed values carried by a CMoxValue.
#pragma once
#include <cstdint>
#include "MoxHelpers.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"
#include "values/MoxValue.h"

namespace moxshared {

/// A typed value carried by a CMoxValue, or fallback when it is not of that type.
template <class T>
T ValueOr(const CMoxValue& value, const T& fallback) {
    T typed = fallback;
    if (value.To(&typed) != MOX_CONV_OK) return fallback;
    return typed;
}

inline bool SameRange(const MoxRange& a, const MoxRange& b) { return a.start == b.start && a.end == b.end; }

}  // namespace moxshared
