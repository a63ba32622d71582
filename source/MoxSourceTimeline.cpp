// CMoxSourceTimeline: creation, construction with the embedded renders, the interface
// table, the replaced base operations and the property handlers (every message here).
#include "MoxSourceTimeline.h"
#include <iterator>
#include <new>
#include "MoxSourceStreams.h"
#include "MoxTimelineCreate.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"

scombase::INonDelegatingUnknown* CreateMoxSourceTimeline(IUnknown* outer, HRESULT* result) {
    return CreateTimelineObject<CMoxSourceTimeline>(
        result, [](CMoxSourceTimeline& timeline) { timeline.StoreIdentity(); }, outer);
}

CMoxSourceTimeline::CMoxSourceTimeline(IUnknown* outer)
    : CMoxTimelineBase(outer),
      m_audioRender(static_cast<IMoxTimelineBase*>(this)),
      m_videoRender(static_cast<IMoxTimelineBase*>(this)) {
    m_readStatus.Bind(&m_pStore);  // Init makes the store afterwards
    m_audioRender.SetReadStatus(&m_readStatus);
    m_videoRender.SetReadStatus(&m_readStatus);
    CMoxSourceTimeline::RegisterHandlers();  // this class's table: no derived part exists yet
}

// Members go in reverse order: the file name, the video render, the audio render; the
// renders release only their own references, never one on this timeline.
CMoxSourceTimeline::~CMoxSourceTimeline() = default;

void CMoxSourceTimeline::StoreIdentity() {
    if (!m_pStore) return;
    m_pStore->SetGuid(MoxKey::Base::kCLSID, CLSID_MoxSourceTimeline);
    m_pStore->SetGuid(MoxKey::Base::kIID, IID_IMoxTimelineBase);
}

HRESULT CMoxSourceTimeline::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMoxSource)) return scombase::GetInterface(static_cast<IMoxSource*>(this), out);
    return CMoxTimelineBase::NonDelegatingQueryInterface(iid, out);
}

void CMoxSourceTimeline::SetRendersDirty(bool dirty) {
    m_audioRender.SetClipsChanged(dirty);
    m_videoRender.SetClipsChanged(dirty);
}

// The reference each answer carries goes to this timeline (the render's delegating AddRef).
HRESULT CMoxSourceTimeline::GetRenders(IMoxRender** audio, IMoxRender** video) {
    HRESULT hr = S_OK;
    if (audio) {
        hr = m_audioRender.NonDelegatingQueryInterface(IID_IMoxRender, reinterpret_cast<void**>(audio));
        if (FAILED(hr)) return hr;
    }
    if (video) hr = m_videoRender.NonDelegatingQueryInterface(IID_IMoxRender, reinterpret_cast<void**>(video));
    return hr;
}

HRESULT CMoxSourceTimeline::GetInfo() {
    Refresh();
    return S_OK;
}

HRESULT CMoxSourceTimeline::Refresh() { return S_OK; }

void CMoxSourceTimeline::RegisterHandlers() {
    struct HandlerRow {
        const wchar_t* const* key;
        MoxPropertyHandler handler;
        void* context;
    };
    using S = CMoxSourceTimeline;
    using B = CMoxTimelineBase;
    void* self = static_cast<S*>(this);
    void* base = HandlerContext();
#define MOX_OWN(key, slot) \
    { &key, &B::CallHandler<S, &S::slot>, self }
#define MOX_BASE(key, slot) \
    { &key, &B::CallHandler<B, &B::slot>, base }
    const HandlerRow rows[] = {
        MOX_OWN(MoxKey::Base::kStrFileFullPath, OnFileNameChanged),
        MOX_BASE(MoxKey::Render::kRender_Size, OnSourceSize),
        MOX_OWN(MoxKey::Render::kRender_RangFrameNumber, OnRangeChanged),
        MOX_OWN(MoxKey::Render::kRender_AudioEnable, OnAudioEnableChanged),
        MOX_OWN(MoxKey::Render::kRender_VideoEnable, OnVideoEnableChanged),
        MOX_OWN(MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex, OnVideoStreamIndexChanged),
        MOX_OWN(MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex, OnAudioStreamIndexChanged),
        MOX_OWN(MoxKey::Render::kRender_Framerate, OnRenderRateChanged),
    };
#undef MOX_OWN
#undef MOX_BASE
    static_assert(std::size(rows) == 8, "one row per handled key");
    for (const HandlerRow& row : rows) AddHandler(*row.key, row.handler, row.context);
}

// The flags reach the store now; the renders hand them to the reader the next time
// they attach it or open a stream.
HRESULT CMoxSourceTimeline::OnAudioEnableChanged(const wchar_t* key, const CMoxValue& value) {
    if (m_pStore) m_pStore->SetValue(key, value);
    return S_OK;
}

HRESULT CMoxSourceTimeline::OnVideoEnableChanged(const wchar_t* key, const CMoxValue& value) {
    if (m_pStore) m_pStore->SetValue(key, value);
    return S_OK;
}

HRESULT CMoxSourceTimeline::OnFileNameChanged(const wchar_t*, const CMoxValue& value) {
    // The host means the new file: nothing of the old one is decoded from here on, also
    // when the new path does not open.
    AttachToRenders(nullptr);
    ResetSourceProperties();
    std::wstring path;
    if (value.To(&path) != 0) path.clear();
    m_strFileName = path;
    MOX_LOG(MoxLogLevel::kInfo, L"set file name:%ls", m_strFileName.c_str());
    const HRESULT hr = OpenFile();
    PassFirstFrame();
    return hr;
}

HRESULT CMoxSourceTimeline::OnVideoStreamIndexChanged(const wchar_t*, const CMoxValue& value) {
    namespace SR = MoxKey::SourceRender;
    return OnStreamIndexChanged(SR::kSourceRender_CurrentVideoStreamIndex, SR::kSourceRender_CurrentAudioStreamIndex,
                                value);
}

HRESULT CMoxSourceTimeline::OnAudioStreamIndexChanged(const wchar_t*, const CMoxValue& value) {
    namespace SR = MoxKey::SourceRender;
    return OnStreamIndexChanged(SR::kSourceRender_CurrentAudioStreamIndex, SR::kSourceRender_CurrentVideoStreamIndex,
                                value);
}

// The first index set makes the other, never set, -1: no stream of that type. The new
// index is stored before the re-open, so it stays even when the re-open fails.
HRESULT CMoxSourceTimeline::OnStreamIndexChanged(const wchar_t* own, const wchar_t* other, const CMoxValue& value) {
    if (!m_pStore) return E_UNEXPECTED;
    std::int32_t index = -1;
    if (FAILED(m_pStore->GetInt(other, &index))) m_pStore->SetInt(other, -1);
    int chosen = -1;
    if (value.To(&chosen) != 0) chosen = -1;
    m_pStore->SetInt(own, chosen);
    if (m_strFileName.empty()) return S_OK;
    const HRESULT hr = OpenFile();
    PassFirstFrame();
    return hr;
}

// Why a path did not open, in the reader's words; the service then logs the setting
// that failed.
void CMoxSourceTimeline::LogOpenFailure(HRESULT hr, IMoxMediaReader* reader) {
    MOX_LOG(MoxLogLevel::kError, L"can't open source[0x%x, %s]", static_cast<unsigned>(hr),
            moxsource::LastErrorText(reader).c_str());
}
