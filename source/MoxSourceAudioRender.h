// CMoxSourceAudioRender: the audio render of a source timeline. It decodes one frame's
// worth of sound (44.1 kHz, stereo, signed 16-bit) per timeline frame into the target.
#pragma once
#include <cstdint>
#include "MoxAudioRenderBase.h"
#include "MoxSourceRates.h"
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

    HRESULT Prepare(IMoxFrame* target) override;
    HRESULT Render(IMoxFrame* target) override;
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override;
    HRESULT Advance(std::int32_t count, std::int32_t* done) override;
    HRESULT Close() override;
    /// 4096: the byte size of frame (low 32 bits of parameter); 4104: the identifier.
    HRESULT Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) override;

    /// Byte offset of frame f: f x bytes per second / fps, rounded, a multiple of 4.
    std::int64_t FrameBytesAt(std::int64_t f) const;
    /// Bytes of frame f: FrameBytesAt(f + 1) - FrameBytesAt(f).
    std::int64_t FrameSize(std::int64_t f) const { return FrameBytesAt(f + 1) - FrameBytesAt(f); }

private:
    /// The clock of the render's frames (the file's rate unless the render rate differs).
    double Fps() const { return m_rates.Fps(); }
    /// m_nTotalFrames from the file's frame count, in render frames.
    void CountFrames() { m_nTotalFrames = m_rates.RenderFrames(m_nSourceFrames); }
    void DropStreams();
    HRESULT OpenAudioStream();
    /// Whether the audio stream is open, opening it when needed; a failed open clears
    /// m_bStreamOk for good.
    bool EnsureStream();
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
};
