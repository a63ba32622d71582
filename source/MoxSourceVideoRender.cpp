// CMoxSourceVideoRender: construction, reader hand-over, opening the video stream and
// the host-facing operations; every message of this render is written here.
#include "MoxSourceVideoRender.h"
#include "MoxSourceStreams.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "values/MoxSingleLock.h"

using moxshared::ReadInt;

CMoxSourceVideoRender::CMoxSourceVideoRender(IUnknown* outer) : CMoxVideoRenderBase(outer) {}

CMoxSourceVideoRender::~CMoxSourceVideoRender() {
    m_pVideoStream.Reset();
    m_pReader.Reset();
    m_pMouseEffect.Reset();
    m_pMouseStream.Reset();
}

HRESULT CMoxSourceVideoRender::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMoxMouseEffectControl) && m_pMouseEffect) return m_pMouseEffect->QueryInterface(iid, out);
    return CMoxVideoRenderBase::NonDelegatingQueryInterface(iid, out);
}

HRESULT CMoxSourceVideoRender::AttachReader(CMoxComPtr<IMoxMediaReader> reader) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        if (reader.Get() != m_pReader.Get()) {
            // Another file (or none): what the old reader decoded must not be shown again,
            // and the new file gets its own chance to open.
            m_pReader = reader;
            DropStreams();
            m_bStreamOk = 1;
            m_openFailure = moxsource::MoxOpenFailure{};
            m_report.NewFile();
        }
        HRESULT hr = S_OK;
        if (m_pReader) {
            MoxOwnerProperties owner = GetOwnerProperties();
            moxsource::EnableStreams(m_pReader.Get(), owner.Get());
            MoxRational rate = m_rates.source;
            hr = owner.Get() ? owner->GetRational(MoxKey::Source::kSource_Framerate, &rate) : E_FAIL;
            if (SUCCEEDED(hr)) m_rates.source = rate;
            m_rates.render = moxshared::ReadRational(owner.Get(), MoxKey::Render::kRender_Framerate);
        }
        if (!m_pMouseEffect) m_pMouseEffect = moxsource::CreateMouseEffect();
        return hr;
    });
}

HRESULT CMoxSourceVideoRender::OpenVideoStream(HRESULT* streamFailure) {
    if (!m_pReader) return E_FAIL;
    IMoxMediaReader* reader = m_pReader.Get();
    std::int32_t index = -1;
    const HRESULT hr = moxsource::OpenChosenStream(
        reader, GetOwnerProperties().Get(), MoxKey::SourceRender::kSourceRender_CurrentVideoStreamIndex,
        MoxStreamType::kStreamType_Video, L"video", &index, &m_pVideoStream, streamFailure);
    if (FAILED(hr)) return hr;
    const HRESULT found = FindMouseStream(reader, index);
    return FAILED(found) ? found : hr;
}

// The mouse data of a screen recording: the first stream of type 6, when it belongs to
// this video stream (its related stream identifier is the video codec identifier).
HRESULT CMoxSourceVideoRender::FindMouseStream(IMoxMediaReader* reader, std::int32_t index) {
    CMoxComPtr<IMoxProperties> chosen;
    const HRESULT hr = reader->GetStreamInfo(index, chosen.Out());
    if (FAILED(hr)) return hr;
    const std::int32_t videoId = ReadInt(chosen.Get(), MoxKey::Codec::Video::kID);
    const std::int32_t count = reader->GetStreamCount();
    for (std::int32_t i = 0; i < count; ++i) {
        CMoxComPtr<IMoxProperties> info;
        if (FAILED(reader->GetStreamInfo(i, info.Out())) || !info) continue;
        if (moxsource::StreamTypeOf(info.Get()) != MoxStreamType::kStreamType_Mouse) continue;
        if (ReadInt(info.Get(), MoxKey::Codec::Stream::kStream_RelatedStreamID, -1) == videoId) {
            if (FAILED(reader->GetStream(i, m_pMouseStream.Out()))) m_pMouseStream.Reset();
            if (m_pMouseEffect && m_pMouseStream) m_pMouseEffect->SetMouseStream(m_pMouseStream);
        }
        break;
    }
    return S_OK;
}

bool CMoxSourceVideoRender::EnsureStream() {
    if (m_pVideoStream) return true;
    const bool opened = moxsource::EnsureOpen(&m_pVideoStream, &m_bStreamOk, &m_openFailure, m_pReader.Get(),
                                              [this](HRESULT* failure) { return OpenVideoStream(failure); });
    if (opened) m_place = Place::kOpened;
    return opened;
}

std::int32_t CMoxSourceVideoRender::ShownFrame(std::int32_t n) const {
    return moxshared::SatInt32(static_cast<std::int64_t>(m_nFirstFrame) + n);
}

// A stream that has just opened stands on the file's first frame; a render that was never
// sought stands before frame 0 and shows the range's first frame.
void CMoxSourceVideoRender::PlaceDecoder() {
    const Place place = m_place;
    m_place = Place::kNone;
    const std::int32_t position = m_nPosition < 0 ? 0 : m_nPosition;
    if (place == Place::kMoved || (place == Place::kOpened && FileFrame(position) != 0)) SeekDecoder(position);
}

// frame is a render-local frame; the decoder counts the file's own frames.
void CMoxSourceVideoRender::SeekDecoder(std::int32_t frame) {
    m_place = Place::kNone;
    const double fps = m_rates.SourceFps();
    const std::int32_t picture = FileFrame(frame);
    std::int64_t t = FrameNumberToPTS(picture, fps);
    const std::int64_t now = m_pVideoStream->GetCurrentTime();
    if (now != 0 && PTSToFrameNumber(now, fps) == picture) return;  // already standing on the frame
    // Aim at the middle of the frame, so that rounding in the decoder cannot land on
    // the frame before.
    t += moxshared::TruncInt64((500.0 / fps) * 10000.0);
    MOX_LOG(MoxLogLevel::kInfo, L"seek source video index:%d, timePos:%lld", picture, static_cast<long long>(t));
    // Playing backwards (the host says so with kRender_BackplayEnable): the stream is told
    // that frame numbers will fall, so it can decode the pictures before this one ahead.
    MoxOwnerProperties owner = GetOwnerProperties();
    const bool backwards = ReadInt(owner.Get(), MoxKey::Render::kRender_BackplayEnable) != 0;
    const std::int64_t reachedTime = m_pVideoStream->SeekTo(
        t, MoxSeekFlag::kSeek_Accurate | (backwards ? MoxSeekFlag::kSeek_Backward : 0));
    if (m_pMouseStream) {
        // The mouse data starts 30 frames early, so a click animation is under way.
        const std::int64_t early = t - FrameNumberToPTS(30, fps);
        m_pMouseStream->SeekTo(early > 0 ? early : 0, 1);
    }
    const std::int32_t reachedFrame = PTSToFrameNumber(reachedTime, fps);
    if (reachedFrame != picture)
        MOX_LOG(MoxLogLevel::kWarning, L"multi SDK seek video not exact[need seek %d, real seek %d]", picture,
                reachedFrame);
}

HRESULT CMoxSourceVideoRender::Prepare(IMoxFrame* target) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        if (!EnsureStream()) return S_OK;
        if (m_place != Place::kNone) PlaceDecoder();
        if (!m_pMouseEffect) return S_OK;
        PrepareMouseEffect(target);
        return S_OK;
    });
}

void CMoxSourceVideoRender::PrepareMouseEffect(IMoxFrame* target) {
    MoxMouseSample sample{};
    if (m_pMouseEffect->GetMouseSample(FrameNumberToPTS(ShownFrame(m_nPosition), Fps()), &sample) == S_OK &&
        m_bMouseDirty)
        UpdateMouseFilters(sample);
    GenericPrepare(target);  // the child renders (mouse filters) only
    MoxOwnerProperties owner = GetOwnerProperties();
    if (!owner.Get()) return;
    double value = 0.0;
    if (SUCCEEDED(owner->GetDouble(MoxKey::Mouse::kMouse_Opacity, &value))) m_pMouseEffect->SetOpacity(value);
    if (SUCCEEDED(owner->GetDouble(MoxKey::Mouse::kMouse_Scale, &value))) m_pMouseEffect->SetScale(value);
}

HRESULT CMoxSourceVideoRender::Render(IMoxFrame* target) {
    if (!target) return E_POINTER;
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        if (!m_bStreamOk) return RenderUndecoded(target);
        if (!EnsureStream()) {
            // A file without a video stream: this frame is neither decoded nor stamped.
            if (SUCCEEDED(m_openFailure.hr)) return S_OK;
            return RenderUndecoded(target);  // a resource limit: the next frame tries again
        }
        if (m_place != Place::kNone) PlaceDecoder();
        // A frame the stream could not read fails, stamped with the frame's time and with
        // nothing drawn over it: its pixels stay what the composing level put there. S_FALSE (the
        // last picture past the data, a disabled stream) stays a success, and a stream that
        // gives no pictures at all (E_NOTIMPL: a sound track chosen as the video stream)
        // leaves its frames undecoded, as a render without one.
        HRESULT read = ReadPicture(target);
        if (read == E_NOTIMPL) read = S_OK;
        m_bMouseDirty = 0;
        if (FAILED(read)) {
            moxsource::StampUndecoded(target, m_nPosition, ShownFrame(m_nPosition), Fps());
            return ReadFailed(read, moxsource::LastErrorText(m_pReader.Get()));
        }
        StampPicture(target);
        CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(target);
        const HRESULT hr = data ? data->SetSourceFrameNumber(m_nPosition) : E_NOINTERFACE;
        GenericRender(target);  // the child renders draw over the picture
        if (m_pMouseEffect) m_pMouseEffect->MixInto(CMoxComPtr<IMoxFrame>(target));  // the cursor goes last
        m_report.Read();
        return hr;
    });
}

HRESULT CMoxSourceVideoRender::RenderUndecoded(IMoxFrame* target) {
    const HRESULT hr = moxsource::StampUndecoded(target, m_nPosition, ShownFrame(m_nPosition), Fps());
    if (SUCCEEDED(m_openFailure.hr)) return hr;
    return ReadFailed(m_openFailure.hr, m_openFailure.reason);
}

HRESULT CMoxSourceVideoRender::ReadFailed(HRESULT code, const std::wstring& reason) {
    return m_report.Failed(m_nPosition, code, reason, moxsource::FilePathOf(GetOwnerProperties().Get()));
}

// The decoder stamps the file's picture; at another render rate the picture stands for
// the render frame, so it carries that frame's time.
void CMoxSourceVideoRender::StampPicture(IMoxFrame* target) {
    std::int64_t start = 0, duration = 0;
    if (m_rates.Maps()) {
        start = FrameNumberToPTS(ShownFrame(m_nPosition), Fps());
        duration = FrameNumberToPTS(1, Fps());
    } else {
        target->GetTime(&start, &duration);
    }
    target->SetTime(start + 10000, duration);
}

std::int32_t CMoxSourceVideoRender::GetPosition() {
    CMoxSingleLock lock(m_lock.get());
    return m_nPosition;
}

void CMoxSourceVideoRender::DropStreams() {
    m_pVideoStream.Reset();
    m_pMouseStream.Reset();
    if (m_pMouseEffect) m_pMouseEffect->SetMouseStream(CMoxComPtr<IMoxMediaStream>());
}

void CMoxSourceVideoRender::SetRenderRate(const MoxRational& rate) {
    CMoxSingleLock lock(m_lock.get());
    m_rates.render = rate;
}

void CMoxSourceVideoRender::SetFirstFrame(std::int32_t first) {
    CMoxSingleLock lock(m_lock.get());
    if (first < 0) first = 0;  // nothing lies before the file's first frame
    if (first == m_nFirstFrame) return;
    m_nFirstFrame = first;
    if (m_pVideoStream) m_place = Place::kMoved;
}

HRESULT CMoxSourceVideoRender::Close() {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        m_pVideoStream.Reset();
        m_pMouseStream.Reset();
        if (m_pReader) m_pReader->EnableStream(MoxStreamType::kStreamType_Video, 0);
        GenericClose();
        m_pImageProc.Reset();
        m_pRegionFrame.Reset();
        m_pPicture.Reset();
        m_coveredRenders.clear();
        ResetTransition();
        return S_OK;
    });
}
