// CMoxTimelineBase initialisation: the inner store, the handler table and the default
// value of every property the timeline owns.
#include <iterator>
#include <string>
#include "MoxTimelineBase.h"
#include "MoxTimelineDetail.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

using namespace moxshared;

namespace {

// One store key and the value WriteDefaults puts under it. The key is kept as a bare pointer, so
// the string behind it must outlive the row.
struct DefaultRow {
    const wchar_t* key;
    CMoxValue value;
};

// The plain timeline's defaults, in the order they are written.
std::vector<DefaultRow> DefaultRows() {
    using namespace MoxKey;
    namespace C = MoxCommon::Const;
    const int infinite = static_cast<int>(RangeLength(C::RANGE_INFINITY));
    // Source and render start at the same rate. A stored rate above zero also gives
    // RescalePosition something to divide by: position 50 with a new rate of 50/1 becomes 50 * 50
    // / 25 = 100.
    const MoxRational perSecond25{25, 1};
    return {
        {Base::kCLSID, CMoxValue(CLSID_MoxTimeline)},
        {Base::kIID, CMoxValue(IID_IMoxTimelineBase)},
        {Base::kLevel, CMoxValue(static_cast<int>(C::TIMELINE_LEVEL_MIN))},
        {Render::kRender_Position, CMoxValue(static_cast<int>(C::FRAMEINDEX_MIN))},
        {Source::kSource_Size, CMoxValue(C::DEFAULT_RENDER_SIZE)},
        {Render::kRender_Size, CMoxValue(C::DEFAULT_RENDER_SIZE)},
        {Source::kSource_RangeFrameNumber, CMoxValue(MoxRange{0, 0})},
        {Render::kRender_RangFrameNumber, CMoxValue(MoxRange{0, 0})},
        {Source::kSource_SampleRate, CMoxValue(44100)},
        {Source::kSource_Channels, CMoxValue(2)},
        {Source::kSource_BitsPerSample, CMoxValue(16)},
        {Source::kSource_HasAudioStream, CMoxValue(1)},
        {Source::kSource_HasVideoStream, CMoxValue(1)},
        {Source::kSource_FileType, CMoxValue(0)},
        {Source::kSource_TotalFrameCount, CMoxValue(infinite)},
        {Render::kRender_TotalFrameCount, CMoxValue(infinite)},
        {Source::kSource_Framerate, CMoxValue(perSecond25)},
        {Render::kRender_Framerate, CMoxValue(perSecond25)},
        {Render::kRender_SampleRate, CMoxValue(44100)},
        {Render::kRender_Channels, CMoxValue(2)},
        {Render::kRender_BitsPerSample, CMoxValue(16)},
        {Render::kRender_Scale, CMoxValue(MoxRational{1, 1})},
        {Render::kRender_RotationAngle, CMoxValue(0.0)},
        {Render::kRender_AnchorPointF, CMoxValue(C::POINTF_ORIGNAL)},
        {Render::kRender_ResizeScale, CMoxValue(C::NO_RESIZE_SCALE)},
        {Transition::kTransition_Enable, CMoxValue(0)},
        {Transition::kTransition_RangeTime, CMoxValue(MoxRange{0, 3000})},
        {Render::kRender_PrepareConcurrency, CMoxValue(1)},
        {Source::kSource_Region, CMoxValue(C::FULL_GRAPHICS_RENDER)},
        {Render::kRender_Region, CMoxValue(C::FULL_GRAPHICS_RENDER)},
        {Render::kRender_BackplayEnable, CMoxValue(0)},
        {Motion::kMotion_Enable, CMoxValue(0)},
        {Motion::kMotion_URI, CMoxValue(std::wstring())},
        {Motion::kMotion_RangeTime, CMoxValue(MoxRange{0, 3500})},
        {Render::kRender_VideoStabilizerEnable, CMoxValue(0)},
        {Render::kRender_Mode, CMoxValue(0)},
        {Render::kRender_AudioEnable, CMoxValue(1)},
        {Render::kRender_VideoEnable, CMoxValue(1)},
    };
}

}  // namespace

// CreateTimelineObject calls this right after taking the first reference. The store has to exist
// before WriteDefaults, which does nothing without it. A repeated call keeps the existing store
// but takes a new id, releases the clips and writes the defaults over the current values.
HRESULT CMoxTimelineBase::Init() {
    // A store that cannot be made leaves the timeline without properties; Init still
    // succeeds, and every property operation then fails cleanly (E_UNEXPECTED).
    if (!m_pStore) CMoxService::Init();
    m_nChangeCount = 0;
    CMoxTimelineBase::RegisterHandlers();  // the base's own table, not a derived one
    m_id = MoxCommon::CreateGuid();
    MoxGuarded([&]() -> HRESULT {
        ReleaseAllClips();
        WriteDefaults();
        return S_OK;
    });
    // No step above turns this into a failure code, so with this Init CreateTimelineObject goes on
    // to afterInit.
    return S_OK;
}

// Going through the handlers instead would have side effects: a default level or position would
// take the timeline out of its parent and append it again, and a default frame rate would be
// pushed to the clips. Keys without a row in DefaultRows, such as the name and the transition
// identifier, are not written here.
void CMoxTimelineBase::WriteDefaults() {
    // Straight into the store: no hook, no handler, no change counted.
    if (!m_pStore) return;
    for (const DefaultRow& row : DefaultRows()) m_pStore->SetValue(row.key, row.value);
}

// Sixteen of the bound handlers just accept the value; level, position, render frame range, render
// size, render frame rate and audio gain do more. A key with a default but no row, such as the
// render scale, gets no handler from here.
void CMoxTimelineBase::RegisterHandlers() {
    struct HandlerRow {
        // Address of the key constant, followed when the row is registered, so building the table
        // does not depend on the key's value.
        const wchar_t* const* key;
        MoxPropertyHandler handler;
    };
    using T = CMoxTimelineBase;
// The method goes in as a template argument, so each row gets its own CallHandler instantiation of
// the one MoxPropertyHandler type and a single array can hold them all.
#define MOX_ROW(key, slot) \
    { &key, &T::CallHandler<T, &T::slot> }
    // Shared by all timelines, since it holds no object pointer; AddHandler and HandlerContext()
    // are called on this object in the loop below.
    static const HandlerRow kHandlers[] = {
        MOX_ROW(MoxKey::Base::kName, OnBaseName),
        MOX_ROW(MoxKey::Base::kLevel, OnBaseLevel),
        MOX_ROW(MoxKey::Source::kSource_SampleRate, OnSourceSampleRate),
        MOX_ROW(MoxKey::Source::kSource_BitsPerSample, OnSourceBitsPerSample),
        MOX_ROW(MoxKey::Source::kSource_Channels, OnSourceChannels),
        MOX_ROW(MoxKey::Source::kSource_Size, OnSourceSize),
        MOX_ROW(MoxKey::Source::kSource_TotalFrameCount, OnSourceTotalFrameCount),
        MOX_ROW(MoxKey::Source::kSource_Framerate, OnSourceFramerate),
        MOX_ROW(MoxKey::Source::kSource_RangeFrameNumber, OnSourceRangeFrameNumber),
        MOX_ROW(MoxKey::Render::kRender_SampleRate, OnRenderSampleRate),
        MOX_ROW(MoxKey::Render::kRender_BitsPerSample, OnRenderBitsPerSample),
        MOX_ROW(MoxKey::Render::kRender_Channels, OnRenderChannels),
        MOX_ROW(MoxKey::Render::kRender_Size, OnRenderSize),
        MOX_ROW(MoxKey::Render::kRender_Region, OnRenderRegion),
        MOX_ROW(MoxKey::Render::kRender_Position, OnRenderPosition),
        MOX_ROW(MoxKey::Render::kRender_TotalFrameCount, OnRenderTotalFrameCount),
        MOX_ROW(MoxKey::Render::kRender_RangFrameNumber, OnRenderRangeFrameNumber),
        MOX_ROW(MoxKey::Render::kRender_Framerate, OnRenderFramerate),
        MOX_ROW(MoxKey::Motion::kMotion_URI, OnMotionURI),
        MOX_ROW(MoxKey::Transition::kTransition_ID, OnTransitionID),
        MOX_ROW(MoxKey::Transition::kTransition_RangeTime, OnTransitionRangeTime),
        MOX_ROW(MoxKey::Render::kRender_AudioGain, OnRenderAudioGain),
    };
#undef MOX_ROW
    // Adding or dropping a row without changing this number stops the build.
    static_assert(std::size(kHandlers) == 22, "one row per bound key");
    for (const HandlerRow& row : kHandlers) AddHandler(*row.key, row.handler, HandlerContext());
}
