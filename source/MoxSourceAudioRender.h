// CMoxSourceAudioRender: the audio render of a source timeline. It decodes one frame's
// worth of sound (44.1 kHz, stereo, signed 16-bit) per timeline frame into the target.
#pragma once
#include <cstdint>
#include "MoxAudioRenderBase.h"
#include "MoxSourceRates.h"
#include "MoxSourceReadStatus.h"
#include "MoxSourceStreams.h"
#include "compat/lock.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"

// Lock: m_lock serialises Render, Seek and Advance over the decoder stream. Prepare and
// Control take no lock: calls on one render do not overlap (the host drives each render
// from one thread at a time).
class CMoxSourceAudioRender : public CMoxAudioRenderBase {
public:
    /// outer: the source timeline's IMoxTimelineBase.
    explicit CMoxSourceAudioRender(IUnknown* outer);
    ~CMoxSourceAudioRender() override;

    /// Takes the reader the timeline has just opened, passes the enable flags to it and
    /// reads sample rate, frame count and frame rate; the result of the last read.
    /// A reader other than the attached one (null included) drops the open streams and
    /// lets the render try to open again.
    HRESULT AttachReader(CMoxComPtr<IMoxMediaReader> reader);
    /// The timeline's new kRender_Framerate: frames, their byte sizes and times count on
    /// that clock from now on.
    void SetRenderRate(const MoxRational& rate);
    /// The start of the timeline's kRender_RangFrameNumber (render frames): render frame n
    /// is the sound of the timeline's frame first + n. A change moves the stream at the
    /// next frame.
    void SetFirstFrame(std::int32_t first);
    /// Where failed reads are reported (the timeline's keys); set once by the timeline.
    void SetReadStatus(moxsource::CMoxSourceReadStatus* status) { m_report.Attach(status); }

    HRESULT Prepare(IMoxFrame* target) override;
    HRESULT Render(IMoxFrame* target) override;
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override;
    HRESULT Advance(std::int32_t count, std::int32_t* done) override;
    HRESULT Close() override;
    /// 4096: the byte size of frame (low 32 bits of parameter); 4104: the identifier.
    HRESULT Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) override;

    /// Byte offset of timeline frame f: f x bytes per second / fps, rounded, a multiple of 4.
    std::int64_t FrameBytesAt(std::int64_t f) const;
    /// Bytes of timeline frame f: FrameBytesAt(f + 1) - FrameBytesAt(f).
    std::int64_t FrameSize(std::int64_t f) const { return FrameBytesAt(f + 1) - FrameBytesAt(f); }

private:
    /// The clock of the render's frames (the file's rate unless the render rate differs).
    double Fps() const { return m_rates.Fps(); }
    /// m_nTotalFrames from the file's frame count, in render frames.
    void CountFrames() { m_nTotalFrames = m_rates.RenderFrames(m_nSourceFrames); }
    void DropStreams();
    /// *streamFailure: why an audio stream of the file could not be given (S_OK: none).
    HRESULT OpenAudioStream(HRESULT* streamFailure);
    /// Whether the audio stream is open, opening it when needed; a failed open clears
    /// m_bStreamOk for good, unless it failed for a resource limit.
    bool EnsureStream();
    /// The timeline frame render frame n stands for.
    std::int64_t ShownFrame(std::int64_t n) const { return m_nFirstFrame + n; }
    /// Whether render frame n lies at or past the end of the file's sound.
    bool PastEnd(std::int64_t n) const { return ShownFrame(n) >= m_nTotalFrames; }
    /// Silence stamped with the position's times: a frame whose sound could not be read.
    HRESULT RenderSilence(IMoxFrame* target, HRESULT code, const std::wstring& reason);
    HRESULT FindMouseStream(IMoxMediaReader* reader);
    HRESULT RenderSample(IMoxFrame* target);
    void MixClickSounds(IMoxFrame* target);
    void SeekDecoder(std::int32_t frame);

    CMoxComPtr<IMoxMediaStream> m_pAudioStream;
    compat::CriticalSection m_lock;
    std::int32_t m_bStreamOk = 1;
    std::int32_t m_nSampleRate = 0;
    std::int32_t m_nTotalFrames = 0;
    moxsource::MoxSourceRates m_rates;  // kSource_Framerate read by AttachReader, and the render rate
    std::int32_t m_nSourceFrames = 0;   // kSource_TotalFrameCount: frames of the file's own rate
    std::int32_t m_nBytesPerSecond = MoxAudioFormat::kRenderBytesPerSecond;
    CMoxComPtr<IMoxMediaReader> m_pReader;
    std::int32_t m_nLastFrameBytes = 0;
    CMoxComPtr<IMoxMediaStream> m_pMouseStream;
    CMoxComPtr<IMoxMouseEffect> m_pMouseEffect;
    std::int32_t m_nFirstFrame = 0;  // kRender_RangFrameNumber's start
    bool m_bMoved = false;           // the range's start changed under an open stream
    moxsource::MoxOpenFailure m_openFailure;
    moxsource::CMoxReadReporter m_report{moxsource::MoxReadKind::kAudio, L"audio"};
};
