// What a composing render knows of the clip that could not be rendered for its last
// frame: the first failed clip at any depth (identifier, file, reason, render-local frame),
// published on the render's own timeline (Render.kRender_FailedClip*) and handed to its
// parent through a Control code, so that each level names the same clip.
#pragma once
#include <cstdint>
#include <string>
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/MoxTypes.h"

namespace moxshared {

/// Control code of the framework's composing renders: the parameter points to a
/// MoxClipFailure that receives the render's last frame's failure (S_OK). A render that
/// answers E_NOTIMPL (a source, a foreign render) is a leaf: its own timeline is the clip.
constexpr std::int32_t kControl_LastFailure = 0x1006;

/// Control code a composing audio render sends each child before its Prepare: the
/// parameter is the byte count of the frame the child is handed. A composing child sizes
/// its own frame by it instead of by its own position, so that every level of a nested
/// timeline splits the sound at the top-most timeline's sample offsets.
constexpr std::int32_t kControl_ParentFrameBytes = 0x1007;

struct MoxClipFailure {
    GUID id{};  // all zero (GUID_NULL): nothing failed
    std::wstring path;
    std::wstring reason;
    std::int32_t frame = -1;

    bool Failed() const;
    bool operator==(const MoxClipFailure& other) const;
    bool operator!=(const MoxClipFailure& other) const { return !(*this == other); }
};

/// The failure of a leaf child that rendered with result: its timeline's identifier, file
/// path, last read error and frame (the child's position, and the result's text, when
/// the child did not say).
MoxClipFailure LeafFailure(IMoxRender* child, HRESULT result);

/// Writes the four keys of a failure (none: GUID_NULL, "", "", -1) on props.
void PublishFailure(IMoxProperties* props, const MoxClipFailure& failure);

}  // namespace moxshared
