// CMoxSourceAudioRender: construction, reader hand-over, frame sizing, opening the
// audio stream, Prepare, Close and Control. Rendering and moving: MoxSourceAudioPlay.cpp.
#include "MoxSourceAudioRender.h"
#include <cstring>
#include <utility>
#include "MoxGuard.h"
#include "MoxSourceStreams.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"
#include "mox/IMoxRender.h"

CMoxSourceAudioRender::CMoxSourceAudioRender(IUnknown* outer) : CMoxAudioRenderBase(outer) {
    InitializeCriticalSection(&m_lock);
}

CMoxSourceAudioRender::~CMoxSourceAudioRender() {
    m_pAudioStream.Reset();
    m_pMouseEffect.Reset();
    m_pMouseStream.Reset();
    m_pReader.Reset();
    DeleteCriticalSection(&m_lock);
}

std::int64_t CMoxSourceAudioRender::FrameBytesAt(std::int64_t f) const {
    // A rate of 0 (nothing attached yet) gives an infinite quotient: saturated, not undefined.
    const double bytes = static_cast<double>(f * m_nBytesPerSecond) / Fps() + 0.5;
    return moxrender::TruncInt64(bytes) & ~static_cast<std::int64_t>(3);
}

HRESULT CMoxSourceAudioRender::AttachReader(CMoxComPtr<IMoxMediaReader> reader) {
    return MoxGuarded([&] {
        namespace S = MoxKey::Source;
        if (reader.Get() != m_pReader.Get()) m_pReader = reader;
        HRESULT hr = S_OK;
        if (m_pReader) {
            MoxOwnerProperties owner = GetOwnerProperties();
            moxsource::EnableStreams(m_pReader.Get(), owner.Get());
            if (!owner.Get()) return E_FAIL;
            owner->GetInt(S::kSource_SampleRate, &m_nSampleRate);
            owner->GetInt(S::kSource_TotalFrameCount, &m_nTotalFrames);
            hr = owner->GetRational(S::kSource_Framerate, &m_frameRate);
        }
        if (!m_pMouseEffect) m_pMouseEffect = moxsource::CreateMouseEffect();
        return hr;
    });
}

HRESULT CMoxSourceAudioRender::OpenAudioStream() {
    if (!m_pReader) return E_FAIL;
    IMoxMediaReader* reader = m_pReader.Get();
    MoxOwnerProperties owner = GetOwnerProperties();
    moxsource::EnableStreams(reader, owner.Get());
    std::int32_t index = -1;
    HRESULT hr = moxsource::ChooseStream(reader, owner.Get(), MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex,
                                         MoxStreamType::kStreamType_Audio, &index);
    if (FAILED(hr)) return hr;
    CMoxComPtr<IMoxMediaStream> stream;
    hr = reader->GetStream(index, stream.Out());
    if (FAILED(hr) || !stream) {
        MOX_LOG(MoxLogLevel::kWarning, L"can't get source audio stream[0x%x, %s]", static_cast<unsigned>(hr),
                moxsource::LastErrorText(reader).c_str());
        return E_FAIL;
    }
    m_pAudioStream = std::move(stream);
    // A render that was never sought stands before frame 0: start at the beginning.
    const std::int64_t frame = m_nPosition < 0 ? 0 : m_nPosition;
    hr = m_pAudioStream->SetFrameBytes(moxrender::SatInt32(FrameSize(frame)), FrameBytesAt(frame));
    const HRESULT found = FindMouseStream(reader);
    return FAILED(found) ? found : hr;
}

HRESULT CMoxSourceAudioRender::FindMouseStream(IMoxMediaReader* reader) {
    const std::int32_t count = reader->GetStreamCount();
    for (std::int32_t i = 0; i < count; ++i) {
        CMoxComPtr<IMoxProperties> info;
        const HRESULT hr = reader->GetStreamInfo(i, info.Out());
        if (FAILED(hr)) return hr;
        if (moxsource::StreamTypeOf(info.Get()) != MoxStreamType::kStreamType_Mouse) continue;
        m_pMouseStream.Reset();
        if (FAILED(reader->GetStream(i, m_pMouseStream.Out()))) m_pMouseStream.Reset();
        if (m_pMouseEffect && m_pMouseStream) m_pMouseEffect->SetMouseStream(m_pMouseStream);
        break;
    }
    return S_OK;
}

bool CMoxSourceAudioRender::EnsureStream() {
    if (!m_bStreamOk) return false;
    if (m_pAudioStream) return true;
    if (SUCCEEDED(OpenAudioStream()) && m_pAudioStream) return true;
    m_pAudioStream.Reset();
    m_bStreamOk = 0;
    return false;
}

HRESULT CMoxSourceAudioRender::Prepare(IMoxFrame* target) {
    return MoxGuarded([&] {
        if (!EnsureStream()) return S_OK;
        if (m_nPosition >= m_nTotalFrames) return MOX_E_ENDOFRANGE;
        if (!target) return E_POINTER;
        const std::uint32_t bytes = target->GetByteCount();
        const HRESULT hr = m_pAudioStream->SetFrameBytes(moxrender::SatInt32(bytes));
        m_nLastFrameBytes = moxrender::SatInt32(bytes);
        return hr;
    });
}

HRESULT CMoxSourceAudioRender::Close() {
    return MoxGuarded([&] {
        m_pAudioStream.Reset();
        if (m_pReader) m_pReader->EnableStream(MoxStreamType::kStreamType_Audio, 0);
        CMoxRenderBase::Close();
        return S_OK;
    });
}

HRESULT CMoxSourceAudioRender::Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) {
    if (code == MoxControl::kControl_FrameBytes) {
        if (!result) return E_POINTER;
        const auto frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(parameter & 0xFFFFFFFF));
        *result = static_cast<std::uint32_t>(FrameSize(frame));
        return S_OK;
    }
    if (code == MoxControl::kControl_SetId) {
        if (!parameter) return E_POINTER;
        std::memcpy(&m_controlId, reinterpret_cast<const void*>(parameter), sizeof(GUID));
        return S_OK;
    }
    return E_NOTIMPL;
}
