// The two frames of a post-processing request, taken out with one reference each and
// checked to be of the kind a post-processor works on.
#pragma once
#include "mox/IMoxMedia.h"
#include "mox/IMoxProcessing.h"
#include "mox/MoxPtr.h"

namespace moxrt {

struct RequestFrames {
    CMoxComPtr<IMoxFrame> source;
    CMoxComPtr<IMoxFrame> region;
};

/// E_POINTER for a null request; E_INVALIDARG when either frame is missing or not of
/// the stream type `kind` (MoxStreamType).
inline HRESULT TakeRequestFrames(IMoxPostRequest* request, std::int32_t kind, RequestFrames* out) {
    if (!request) return E_POINTER;
    RequestFrames frames;
    if (FAILED(request->GetSourceFrame(frames.source.Out())) || FAILED(request->GetRegionFrame(frames.region.Out())) ||
        !frames.source || !frames.region || frames.source->GetKind() != kind || frames.region->GetKind() != kind)
        return E_INVALIDARG;
    *out = std::move(frames);
    return S_OK;
}

}  // namespace moxrt
