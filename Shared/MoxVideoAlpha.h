// Transparency between video levels: how a composing render learns that a child's
// picture is opaque over its whole region (so that it may hide what lies beneath and the
// frame need not be cleared under it), and for how long.
#pragma once
#include <cstdint>
#include <limits>
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"

namespace moxshared {

/// Control code of the framework's video renders: the parameter points to a
/// MoxOpaqueRun whose `frame` (render-local) the render reads and whose `end` it fills
/// (S_OK). A render that answers E_NOTIMPL (a foreign render) is taken to be opaque
/// while its clip runs, unless its timeline says Source.kSource_HasAlpha.
constexpr std::int32_t kControl_OpaqueRun = 0x1008;

/// As long as the clip runs.
constexpr std::int64_t kOpaqueForever = std::numeric_limits<std::int64_t>::max();

struct MoxOpaqueRun {
    std::int32_t frame = 0;
    /// The render-local frame (exclusive) up to which the picture stays opaque over its
    /// whole region from `frame` on; `frame` or less: it may hold transparency at `frame`.
    std::int64_t end = 0;
};

/// Where the child's opaque run that starts at its render-local frame ends (exclusive,
/// child-local), as MoxOpaqueRun says; `local` when its picture may hold transparency
/// there. props: the child's timeline's properties.
std::int64_t ChildOpaqueUntil(IMoxRender* child, IMoxProperties* props, std::int32_t local);

/// Whether the timeline's pictures carry alpha (Source.kSource_HasAlpha non-zero).
bool HasAlpha(IMoxProperties* props);

}  // namespace moxshared
