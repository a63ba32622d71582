// The failed clip of a frame: read from a leaf child's timeline, written on a composing
// render's own.
#include "MoxRenderFailure.h"
#include <cstdio>
#include <cstring>
#include "MoxHelpers.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

namespace moxshared {

// The identifier alone decides, so LeafFailure must never return an all-zero one.
bool MoxClipFailure::Failed() const { return !IsEqualGUID(id, GUID{}); }

// All four fields count: the same clip failing at another frame or for another reason compares
// unequal, so PublishFrameFailure writes the keys again.
bool MoxClipFailure::operator==(const MoxClipFailure& other) const {
    return IsEqualGUID(id, other.id) && path == other.path && reason == other.reason && frame == other.frame;
}

namespace {
// Null properties, a failed read and a failed conversion all give an empty string, which
// LeafFailure takes as no reason given.
std::wstring TextOf(IMoxProperties* props, const wchar_t* key) {
    CMoxValue value;
    std::wstring text;
    if (props && SUCCEEDED(props->GetValue(key, &value)) && value.To(&text) == MOX_CONV_OK) return text;
    return std::wstring();
}
}  // namespace

MoxClipFailure LeafFailure(IMoxRender* child, HRESULT result) {
    MoxClipFailure failure;
    const CMoxComPtr<IMoxTimelineBase> timeline = As<IMoxTimelineBase>(child, IID_IMoxTimelineBase);
    // Zeroed again on failure, so that the fallback below sees a missing identifier.
    if (!timeline || FAILED(timeline->GetId(&failure.id))) failure.id = GUID{};
    const CMoxComPtr<IMoxProperties> props = PropertiesOf(child);
    failure.path = TextOf(props.Get(), MoxKey::Base::kStrFileFullPath);
    failure.reason = TextOf(props.Get(), MoxKey::Source::kSource_LastReadError);
    if (failure.reason.empty()) {
        wchar_t text[48];
        // E_FAIL, for example, gives "(0x80004005)" at the end; the text takes 38 characters plus
        // the terminator, within the 48.
        std::swprintf(text, 48, L"the clip failed to render (0x%08X)", static_cast<unsigned>(result));
        failure.reason = text;
    }
    failure.frame = ReadInt(props.Get(), MoxKey::Source::kSource_LastReadFrame, -1);
    // A missing key reads as -1 and lands here too.
    if (failure.frame < 0) failure.frame = child->GetPosition();
    // A clip must be named even when it has no identifier of its own.
    if (!failure.Failed()) std::memset(&failure.id, 0xFF, sizeof(GUID));
    return failure;
}

// A default failure overwrites the keys of an earlier one, which is how a good frame clears them.
void PublishFailure(IMoxProperties* props, const MoxClipFailure& failure) {
    if (!props) return;
    namespace R = MoxKey::Render;
    props->SetGuid(R::kRender_FailedClipId, failure.id);
    props->SetString(R::kRender_FailedClipPath, failure.path.c_str());
    props->SetString(R::kRender_FailedClipReason, failure.reason.c_str());
    props->SetInt(R::kRender_FailedClipFrame, failure.frame);
}

}  // namespace moxshared
