// The runtime's name of the one guard, kept for the media objects that still spell it
// (media::Guarded); the counted base is MoxComObject (mox/MoxComObject.h).
#pragma once
#include "mox/MoxComObject.h"
#include "mox/MoxGuard.h"

namespace moxrt {

/// Forwards to MoxGuarded, which alone maps exceptions to result codes.
template <class Body>
HRESULT RtGuard(Body&& body) noexcept {
    return MoxGuarded(static_cast<Body&&>(body));
}

}  // namespace moxrt
