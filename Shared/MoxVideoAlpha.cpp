// CMoxVideoRenderBase: transparency between levels. What a level's frame starts as,
// when a level's picture is opaque (and for how long), and the Control code through
// which a parent asks a child.
#include <algorithm>
#include <vector>
#include "MoxVideoRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

using moxshared::kOpaqueForever;
using moxshared::MoxClipPlace;
using moxshared::ReadInt;

namespace moxshared {

bool HasAlpha(IMoxProperties* props) { return ReadInt(props, MoxKey::Source::kSource_HasAlpha) != 0; }

std::int64_t ChildOpaqueUntil(IMoxRender* child, IMoxProperties* props, std::int32_t local) {
    if (!child || HasAlpha(props)) return local;
    MoxOpaqueRun run{local, local};
    const HRESULT hr = child->Control(kControl_OpaqueRun, reinterpret_cast<std::intptr_t>(&run), nullptr);
    if (hr == E_NOTIMPL) return kOpaqueForever;  // a foreign render: opaque, as it always was
    return SUCCEEDED(hr) ? run.end : local;
}

}  // namespace moxshared

namespace {
bool Shown(IMoxProperties* props) {
    namespace R = MoxKey::Render;
    return ReadInt(props, R::kRender_Hidden) == 0 && ReadInt(props, R::kRender_Hidden_Video) == 0 &&
           ReadInt(props, R::kRender_VideoEnable) != 0;
}

bool SizeIs(IMoxFrame* frame, std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
    return image && image->GetWidth() == width && image->GetHeight() == height;
}
}  // namespace

bool CMoxVideoRenderBase::IsTopMost() {
    CMoxComPtr<IMoxService> service = GetOwnerService();
    return !service || !service->GetParent();
}

std::uint32_t CMoxVideoRenderBase::BackgroundColour() {
    if (!IsTopMost() || ReadInt(GetOwnerProperties().Get(), MoxKey::Render::kRender_TransparentBackground) != 0)
        return 0;  // transparent: what lies beneath shows where no clip draws
    return MoxCommon::Const::Color::BLACK_OPAQUE;
}

std::int64_t CMoxVideoRenderBase::ChildOpaqueEnd(IMoxRender* child, IMoxProperties* props, const MoxClipPlace& place,
                                                 std::int64_t frame) {
    const std::int64_t local = frame - place.position;
    const std::int64_t end = moxshared::ChildOpaqueUntil(child, props, moxshared::SatInt32(local));
    if (end <= local) return frame;
    return end >= place.End() - place.position ? place.End() : place.position + end;
}

// How far an opaque run of the clips of a level is followed across cuts (clip after
// clip) from a frame: enough for any compound clip, bounded for a long sequence, where
// the run then ends that many clips ahead and moves on at each cut.
constexpr int kOpaqueRunClips = 64;

// The end (exclusive, timeline frames) of the longest opaque run that starts at frame t
// among the level's visible clips that may cover; t when there is none.
std::int64_t CMoxVideoRenderBase::OpaqueRunAt(IMoxTimelineBase* owner, std::int64_t t) {
    std::vector<GUID> ids;
    const MoxRange window{moxshared::SatInt32(t), moxshared::SatInt32(t)};
    if (FAILED(owner->GetClipIds(&window, &ids))) return t;
    std::int64_t end = t;
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        if (FAILED(owner->GetClipById(&id, clip.Out())) || !clip) continue;
        CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(clip.Get());
        const MoxClipPlace place = moxshared::ReadClipPlace(props.Get());
        if (!place.Covers(t) || !Shown(props.Get()) || !MayCover(props.Get())) continue;
        CMoxComPtr<IMoxRender> render;
        GetClipRender(&render, clip.Get());
        if (render) end = std::max(end, ChildOpaqueEnd(render.Get(), props.Get(), place, t));
    }
    return end;
}

// A level is opaque where its background is; otherwise where one of the clips it shows
// covers it whole with an opaque picture (anything drawn over that stays opaque: the
// blend keeps alpha 255, a failed clip is filled opaque black), and on across cuts to
// the next such clip.
std::int64_t CMoxVideoRenderBase::OpaqueUntil(std::int32_t frame) {
    if (BackgroundColour() == MoxCommon::Const::Color::BLACK_OPAQUE) return kOpaqueForever;
    const MoxRange range = ReadOwnRange();
    const std::int64_t t = TimelineFrame(range, frame), last = range.end;
    CMoxComPtr<IMoxTimelineBase> owner = GetOwnerTimeline();
    if (t < range.start || t > last || !owner) return frame;
    std::int64_t end = OpaqueRunAt(owner.Get(), t);
    for (int clips = 1; clips < kOpaqueRunClips && end > t && end <= last; ++clips) {
        const std::int64_t next = OpaqueRunAt(owner.Get(), end);
        if (next <= end) break;
        end = next;
    }
    end = std::min(end, last + 1);
    return end > t ? end - range.start : frame;
}

HRESULT CMoxVideoRenderBase::Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) {
    if (code != moxshared::kControl_OpaqueRun) return CMoxRenderBase::Control(code, parameter, result);
    if (!parameter) return E_POINTER;
    auto* run = reinterpret_cast<moxshared::MoxOpaqueRun*>(parameter);
    run->end = OpaqueUntil(run->frame);
    return S_OK;
}

void CMoxVideoRenderBase::MarkFrameAlpha(bool alpha) {
    if (CMoxComPtr<IMoxImage> image = moxshared::ImageOf(m_pOwnFrame.Get())) image->SetBlendFlag(alpha ? 1 : 0);
    if (CMoxComPtr<IMoxImage> image = moxshared::ImageOf(m_pRegionFrame.Get())) image->SetBlendFlag(alpha ? 1 : 0);
}

IMoxImage* CMoxVideoRenderBase::RegionOverTarget(IMoxImage* region, IMoxImage* target) {
    const std::int32_t width = region->GetWidth(), height = region->GetHeight();
    if (!SizeIs(m_pTransitionPicture.Get(), width, height))
        m_pTransitionPicture = moxshared::CreateVideoFrame(width, height);
    CMoxComPtr<IMoxImage> picture = moxshared::ImageOf(m_pTransitionPicture.Get());
    if (!picture || !GetImageProc()) return region;
    m_pImageProc->Copy(picture.Get(), target, 0, 0, width, height, 0);
    m_pImageProc->Blend(picture.Get(), region, 0, 0, width, height, 0, 0);
    picture->SetBlendFlag(0);
    return picture.Get();  // the frame keeps its image alive
}
