// CMoxSourceAudioRender: rendering a frame's sound with the click sounds mixed in, and
// seeking and advancing the decoder together with the render's position.
#include <algorithm>
#include "MoxGuard.h"
#include "MoxSourceAudioRender.h"
#include "MoxSourceStreams.h"
#include "values/MoxSingleLock.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

using moxrender::SatInt32;

HRESULT CMoxSourceAudioRender::Render(IMoxFrame* target) {
    if (!target) return E_POINTER;
    return MoxGuarded([&] {
        if (CMoxComPtr<IMoxFrameData> data = moxrender::FrameDataOf(target)) data->SetSourceFrameNumber(m_nPosition);
        if (!m_bStreamOk) return moxsource::StampUndecoded(target, m_nPosition, Fps());
        if (!m_pAudioStream) {
            MOX_LOG(MoxLogLevel::kError, L"not init audio stream, please open audio stream first");
            return E_POINTER;
        }
        if (m_nPosition >= m_nTotalFrames) return MOX_E_ENDOFRANGE;
        CMoxSingleLock lock(&m_lock);
        return RenderSample(target);
    });
}

HRESULT CMoxSourceAudioRender::RenderSample(IMoxFrame* target) {
    CMoxComPtr<IMoxDecodedSample> sample;
    if (FAILED(m_pAudioStream->ReadSample(sample.Out())) || !sample) {
        const double fps = Fps();
        return target->SetTime(FrameNumberToPTS(m_nPosition, fps), FrameNumberToPTS(1, fps));
    }
    std::int64_t start = 0, duration = 0;
    sample->GetTime(&start, &duration);
    start += 10000;  // one millisecond later, as the video render stamps its pictures
    const std::uint32_t count = std::min(target->GetByteCount(), sample->GetByteCount());
    if (CMoxComPtr<IMoxFrameData> data = moxrender::FrameDataOf(target)) data->CopyIn(sample->GetData(), count);
    const HRESULT hr = target->SetTime(start, duration);
    if (m_pMouseEffect) MixClickSounds(target);
    return hr;
}

void CMoxSourceAudioRender::MixClickSounds(IMoxFrame* target) {
    MoxOwnerProperties owner = GetOwnerProperties();
    std::int32_t value = 0;
    if (owner.Get() && SUCCEEDED(owner->GetInt(MoxKey::Mouse::kMouse_AudioVolume, &value))) m_pMouseEffect->SetVolume(value);
    if (owner.Get() && SUCCEEDED(owner->GetInt(MoxKey::Mouse::kMouse_AudioMute, &value))) m_pMouseEffect->SetMute(value);
    m_pMouseEffect->MixInto(CMoxComPtr<IMoxFrame>(target));
}

void CMoxSourceAudioRender::SeekDecoder(std::int32_t frame) {
    const double fps = Fps();
    const std::int64_t t = FrameNumberToPTS(frame, fps);
    MOX_LOG(MoxLogLevel::kDebug, L"seek audio index:%d, timePos:%lld", frame, static_cast<long long>(t));
    const std::int32_t reachedFrame = PTSToFrameNumber(m_pAudioStream->SeekTo(t, 1), fps);
    if (reachedFrame != frame)
        MOX_LOG(MoxLogLevel::kWarning, L"multi SDK seek audio not exact[need seek %d, real seek %d]", frame, reachedFrame);
    if (!m_pMouseStream) return;
    m_pMouseStream->SeekTo(t, 1);
    MoxOwnerProperties owner = GetOwnerProperties();
    wchar_t path[260] = {};
    if (owner.Get() && m_pMouseEffect && SUCCEEDED(owner->GetString(MoxKey::Mouse::kMouse_SoundFilePath, path, 260)))
        m_pMouseEffect->SetSoundFile(path);
}

HRESULT CMoxSourceAudioRender::Seek(std::int32_t frame, std::int32_t* reached) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(&m_lock);
        if (frame >= m_nTotalFrames) return MOX_E_ENDOFRANGE;
        m_nPosition = frame;
        if (EnsureStream()) SeekDecoder(frame);
        if (reached) *reached = m_nPosition;
        return S_OK;
    });
}

HRESULT CMoxSourceAudioRender::Advance(std::int32_t count, std::int32_t* done) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(&m_lock);
        const std::int64_t next = static_cast<std::int64_t>(m_nPosition) + count;
        if (next >= m_nTotalFrames) return MOX_E_ENDOFRANGE;
        m_nPosition = SatInt32(next);
        if (m_bStreamOk) {
            if (!EnsureStream()) return S_OK;  // the count is not written
            m_pAudioStream->Skip(count, done);
        }
        if (done) *done = count;
        return S_OK;
    });
}
