// CMoxSourceAudioRender: construction, reader hand-over, frame sizing, opening the
// audio stream, Render and the decoder seek; every message of this render is written here.
#include "MoxSourceAudioRender.h"
#include <cstring>
#include "MoxSourceStreams.h"
#include "mox/IMoxRender.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"
#include "values/MoxSingleLock.h"

CMoxSourceAudioRender::CMoxSourceAudioRender(IUnknown* outer) : CMoxAudioRenderBase(outer) {}

// Members die in reverse order of declaration, which would release the reader before
// m_pAudioStream. The explicit order lets go of both streams and the effect first, and of the
// reader last.
CMoxSourceAudioRender::~CMoxSourceAudioRender() {
    m_pAudioStream.Reset();
    m_pMouseEffect.Reset();
    m_pMouseStream.Reset();
    m_pReader.Reset();
}

// Sizes come from differences of these offsets, so rounding never adds up. At 176400 bytes per
// second and 24 fps a frame's share is 7350 bytes, not a multiple of 4: single frames differ from
// it, yet frame 2 starts at exactly 14700.
std::int64_t CMoxSourceAudioRender::FrameBytesAt(std::int64_t f) const {
    // A rate of 0 (nothing attached yet) gives an infinite quotient: saturated, not undefined.
    return MoxAudioBytes::FrameOffset(f, m_nBytesPerSecond, Fps());
}

HRESULT CMoxSourceAudioRender::AttachReader(CMoxComPtr<IMoxMediaReader> reader) {
    return MoxGuarded([&] {
        namespace S = MoxKey::Source;
        CMoxSingleLock lock(m_lock.get());
        // Attaching the same reader again keeps the open streams and an earlier open failure, but
        // still reads the rates and counts below anew.
        if (reader.Get() != m_pReader.Get()) {
            // Another file (or none): no sound of the old one, and a fresh chance to open.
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
            if (!owner.Get()) return E_FAIL;
            owner->GetInt(S::kSource_SampleRate, &m_nSampleRate);
            owner->GetInt(S::kSource_TotalFrameCount, &m_nSourceFrames);
            // Only this read decides the result; sample rate and frame count keep their former
            // values when they cannot be read.
            hr = owner->GetRational(S::kSource_Framerate, &m_rates.source);
            m_rates.render = moxshared::ReadRational(owner.Get(), MoxKey::Render::kRender_Framerate);
            CountFrames();
        }
        if (!m_pMouseEffect) m_pMouseEffect = moxsource::CreateMouseEffect();
        return hr;
    });
}

// The caller holds m_lock. The effect has its own hold on the mouse stream, so it is handed an
// empty one; otherwise it would keep the clicks of the old file.
void CMoxSourceAudioRender::DropStreams() {
    m_pAudioStream.Reset();
    m_pMouseStream.Reset();
    if (m_pMouseEffect) m_pMouseEffect->SetMouseStream(CMoxComPtr<IMoxMediaStream>());
}

// The frame total is counted again because PastEnd compares in render frames. An open stream keeps
// its frame size until Prepare sets it from the target.
void CMoxSourceAudioRender::SetRenderRate(const MoxRational& rate) {
    CMoxSingleLock lock(m_lock.get());
    m_rates.render = rate;
    CountFrames();
}

void CMoxSourceAudioRender::SetFirstFrame(std::int32_t first) {
    CMoxSingleLock lock(m_lock.get());
    if (first < 0) first = 0;  // nothing lies before the file's first frame
    if (first == m_nFirstFrame) return;
    m_nFirstFrame = first;
    // Only an open stream needs the mark, since a later open works out its start from the new
    // first frame. Prepare, Seek or Advance then carries out the move.
    if (m_pAudioStream) m_bMoved = true;
}

HRESULT CMoxSourceAudioRender::OpenAudioStream(HRESULT* streamFailure) {
    if (!m_pReader) return E_FAIL;
    IMoxMediaReader* reader = m_pReader.Get();
    std::int32_t index = -1;
    HRESULT hr = moxsource::OpenChosenStream(
        reader, GetOwnerProperties().Get(), MoxKey::SourceRender::kSourceRender_CurrentAudioStreamIndex,
        MoxStreamType::kStreamType_Audio, L"audio", &index, &m_pAudioStream, streamFailure);
    if (FAILED(hr)) return hr;
    // A render that was never sought stands before frame 0: start at the range's beginning.
    const std::int64_t frame = ShownFrame(m_nPosition < 0 ? 0 : m_nPosition);
    m_bMoved = false;
    // The second argument is the byte offset to start from. At 30 fps, with first frame 10 and a
    // render never sought, that is 5880 bytes from offset 58800.
    hr = m_pAudioStream->SetFrameBytes(MoxAudioBytes::FrameBytes(frame, m_nBytesPerSecond, Fps()), FrameBytesAt(frame));
    const HRESULT found = FindMouseStream(reader);
    // A failed stream query outranks the result of setting the frame size. A file without a mouse
    // stream is no failure.
    return FAILED(found) ? found : hr;
}

// Takes the first mouse stream and looks no further, even if that stream cannot be obtained; the
// sound then simply plays without clicks.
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
    return moxsource::EnsureOpen(&m_pAudioStream, &m_bStreamOk, &m_openFailure, m_pReader.Get(),
                                 [this](HRESULT* failure) { return OpenAudioStream(failure); });
}

HRESULT CMoxSourceAudioRender::Render(IMoxFrame* target) {
    if (!target) return E_POINTER;
    return MoxGuarded([&] {
        CMoxSingleLock lock(m_lock.get());
        // Stamped before any outcome is known, so silent and empty frames carry the number too. It
        // is the render's own position, without the range's start.
        if (CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(target)) data->SetSourceFrameNumber(m_nPosition);
        // Two cases end here: opening was given up, or an earlier open failed and the new try made
        // by EnsureStream fails as well. If that try succeeds, the stream already stands on
        // m_nPosition and rendering goes on below.
        if (!m_bStreamOk || (!m_pAudioStream && FAILED(m_openFailure.hr) && !EnsureStream())) {
            const HRESULT stamped = moxsource::StampUndecoded(target, m_nPosition,
                                                              moxshared::SatInt32(ShownFrame(m_nPosition)), Fps());
            if (SUCCEEDED(m_openFailure.hr)) return stamped;  // a file without sound: empty frames
            return RenderSilence(target, m_openFailure.hr, m_openFailure.reason);
        }
        // Reached when no open was tried yet or Close dropped the stream: without a recorded
        // failure Render does not open one itself.
        if (!m_pAudioStream) {
            MOX_LOG(MoxLogLevel::kError, L"not init audio stream, please open audio stream first");
            return E_POINTER;
        }
        if (PastEnd(m_nPosition)) return MOX_E_ENDOFRANGE;
        return RenderSample(target);
    });
}

// Serves both a failed open and a failed read. The target is cleared so that sound left in it from
// an earlier use is not heard, and the reporter's answer becomes the result of Render.
HRESULT CMoxSourceAudioRender::RenderSilence(IMoxFrame* target, HRESULT code, const std::wstring& reason) {
    target->Clear();
    const double fps = Fps();
    target->SetTime(FrameNumberToPTS(moxshared::SatInt32(ShownFrame(m_nPosition)), fps), FrameNumberToPTS(1, fps));
    return m_report.Failed(m_nPosition, code, reason, moxsource::FilePathOf(GetOwnerProperties().Get()));
}

// frame is a timeline frame (the range's start included).
void CMoxSourceAudioRender::SeekDecoder(std::int32_t frame) {
    // Callers make sure of an open stream first. Clearing the mark here means any seek, whatever
    // its cause, also settles a changed range start.
    m_bMoved = false;
    const double fps = Fps();
    const std::int64_t t = FrameNumberToPTS(frame, fps);
    MOX_LOG(MoxLogLevel::kDebug, L"seek audio index:%d, timePos:%lld", frame, static_cast<long long>(t));
    // The time reached is turned back into a frame to compare it with the wanted one. A difference
    // is only logged: position and playback go on as if the seek had been exact.
    const std::int32_t reachedFrame = PTSToFrameNumber(m_pAudioStream->SeekTo(t, 1), fps);
    if (reachedFrame != frame)
        MOX_LOG(MoxLogLevel::kWarning, L"multi SDK seek audio not exact[need seek %d, real seek %d]", frame,
                reachedFrame);
    if (!m_pMouseStream) return;
    // The mouse stream goes to the same time as the sound, so that clicks stay in step with it.
    m_pMouseStream->SeekTo(t, 1);
    MoxOwnerProperties owner = GetOwnerProperties();
    wchar_t path[260] = {};
    // The path is read at each seek that has a mouse stream, so a new click sound takes effect
    // with the next such seek, not at once.
    if (owner.Get() && m_pMouseEffect && SUCCEEDED(owner->GetString(MoxKey::Mouse::kMouse_SoundFilePath, path, 260)))
        m_pMouseEffect->SetSoundFile(path);
}
