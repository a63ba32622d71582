// CMoxSourceAudioRender: a frame's sound with the click sounds mixed in, seeking and
// advancing with the decoder, Prepare, Close and Control.
#include <algorithm>
#include <cstring>
#include "MoxSourceAudioRender.h"
#include "MoxSourceStreams.h"
#include "mox/IMoxRender.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuard.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"
#include "values/MoxSingleLock.h"

using moxshared::SatInt32;

// Render calls this with m_lock held, a stream open and the position inside the range, so none of
// that is checked again here.
HRESULT CMoxSourceAudioRender::RenderSample(IMoxFrame* target) {
    CMoxComPtr<IMoxDecodedSample> sample;
    const HRESULT read = m_pAudioStream->ReadSample(sample.Out());
    if (FAILED(read)) return RenderSilence(target, read, moxsource::LastErrorText(m_pReader.Get()));
    // A read can succeed without giving a sample. The target then gets only its times: its bytes
    // stay as they were and no clicks are mixed in.
    if (!sample) {
        const double fps = Fps();
        return target->SetTime(FrameNumberToPTS(SatInt32(ShownFrame(m_nPosition)), fps), FrameNumberToPTS(1, fps));
    }
    std::int64_t start = 0, duration = 0;
    sample->GetTime(&start, &duration);
    start += 10000;  // one millisecond later, as the video render stamps its pictures
    // The smaller of the two sizes bounds the copy, so neither buffer is overrun: a 5880-byte
    // target and a 5884-byte sample copy 5880 bytes.
    const std::uint32_t count = std::min(target->GetByteCount(), sample->GetByteCount());
    if (CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(target)) data->CopyIn(sample->GetData(), count);
    const HRESULT hr = target->SetTime(start, duration);
    if (m_pMouseEffect) MixClickSounds(target);
    m_report.Read();
    return hr;
}

// Volume and mute are read again for each mixed frame, so a change made by the host counts from
// the next one. A value that cannot be read leaves the effect's setting as it was.
void CMoxSourceAudioRender::MixClickSounds(IMoxFrame* target) {
    MoxOwnerProperties owner = GetOwnerProperties();
    std::int32_t value = 0;
    if (owner.Get() && SUCCEEDED(owner->GetInt(MoxKey::Mouse::kMouse_AudioVolume, &value)))
        m_pMouseEffect->SetVolume(value);
    if (owner.Get() && SUCCEEDED(owner->GetInt(MoxKey::Mouse::kMouse_AudioMute, &value)))
        m_pMouseEffect->SetMute(value);
    m_pMouseEffect->MixInto(CMoxComPtr<IMoxFrame>(target));
}

HRESULT CMoxSourceAudioRender::Seek(std::int32_t frame, std::int32_t* reached) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        // Tested before anything changes, so a refused seek leaves position and stream where they
        // were.
        if (PastEnd(frame)) return MOX_E_ENDOFRANGE;
        m_nPosition = frame;
        // The position is stored first because OpenAudioStream starts from it. Without a stream
        // only the position moves, and the seek still succeeds.
        if (EnsureStream()) SeekDecoder(SatInt32(ShownFrame(frame)));
        if (reached) *reached = m_nPosition;
        return S_OK;
    });
}

HRESULT CMoxSourceAudioRender::Advance(std::int32_t count, std::int32_t* done) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        // The sum is 64-bit so that a large count cannot wrap past the end test. With first frame
        // 100, 115 frames in total and position 10, a count of 5 reaches frame 115 and is refused;
        // a count of 4 is accepted.
        const std::int64_t next = static_cast<std::int64_t>(m_nPosition) + count;
        if (PastEnd(next)) return MOX_E_ENDOFRANGE;
        m_nPosition = SatInt32(next);
        if (m_bStreamOk) {
            // A stream opened here already stands on the new position.
            const bool wasOpen = static_cast<bool>(m_pAudioStream);
            if (!EnsureStream()) return S_OK;  // the count is not written
            // Once the range's start has changed, a skip would count from the old place, so the
            // stream is sought to the absolute frame instead. A stream opened just above takes
            // neither branch: opening clears m_bMoved, and a skip would move it twice.
            if (m_bMoved)
                SeekDecoder(SatInt32(ShownFrame(m_nPosition)));
            else if (wasOpen)
                m_pAudioStream->Skip(count, done);
        }
        if (done) *done = count;
        return S_OK;
    });
}

// Prepare, Close and the frame-size query take the decoder lock as Seek and Render do: the
// prepare executor seeks this render on a worker thread while the host's thread prepares
// or closes it.
HRESULT CMoxSourceAudioRender::Prepare(IMoxFrame* target) {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        // Having no stream does not fail the preparation; Render answers for it frame by frame.
        if (!EnsureStream()) return S_OK;
        if (PastEnd(m_nPosition)) return MOX_E_ENDOFRANGE;
        if (!target) return E_POINTER;
        if (m_bMoved) SeekDecoder(SatInt32(ShownFrame(m_nPosition < 0 ? 0 : m_nPosition)));
        const std::uint32_t bytes = target->GetByteCount();
        const HRESULT hr = m_pAudioStream->SetFrameBytes(moxshared::SatInt32(bytes));
        m_nLastFrameBytes = moxshared::SatInt32(bytes);
        return hr;
    });
}

HRESULT CMoxSourceAudioRender::Close() {
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        // Reader and position are kept. Render does not reopen a stream closed here by itself,
        // unless an earlier open had failed; Prepare, Seek or Advance has to come first.
        m_pAudioStream.Reset();
        if (m_pReader) m_pReader->EnableStream(MoxStreamType::kStreamType_Audio, 0);
        CMoxAudioRenderBase::Close();  // its buffers go too
        return S_OK;
    });
}

HRESULT CMoxSourceAudioRender::Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) {
    if (code == MoxControl::kControl_FrameBytes) {
        if (!result) return E_POINTER;
        CMoxSingleLock lock(m_lock.get());
        // Cutting to 32 bits keeps the sign of a frame number: 0xFFFFFFFF is frame -1 even where
        // intptr_t has 64 bits.
        const auto frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(parameter & 0xFFFFFFFF));
        *result = static_cast<std::uint32_t>(FrameSize(ShownFrame(frame)));
        return S_OK;
    }
    if (code == MoxControl::kControl_SetId) {
        if (!parameter) return E_POINTER;
        CMoxSingleLock lock(m_lock.get());
        // The parameter is the address of a GUID. It is copied, so the caller's GUID need only
        // live for this call.
        std::memcpy(&m_controlId, reinterpret_cast<const void*>(parameter), sizeof(GUID));
        return S_OK;
    }
    return E_NOTIMPL;
}
