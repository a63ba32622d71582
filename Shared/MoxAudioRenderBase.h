// CMoxAudioRenderBase: the render base for sound. Audible children write into an own
// frame, the platform post-processes it into a mix frame, the mix goes to the target.
#pragma once
#include "MoxRenderBase.h"

class CMoxAudioRenderBase : public CMoxRenderBase {
public:
    explicit CMoxAudioRenderBase(IUnknown* outer);
    ~CMoxAudioRenderBase() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    bool IsAudio() override { return true; }
    /// Copies the mix frame's bytes into the target's frame data.
    HRESULT Compose(CMoxComPtr<IMoxFrame> mix, CMoxComPtr<IMoxFrame> target) override;
    void GetClipRender(CMoxComPtr<IMoxRender>* out, IMoxTimelineBase* clip) override;
    /// The audible children covering the frame, in drawing order; no cover test.
    void UpdateRenderList(std::int32_t frame) override;
    /// The frame buffer as IMoxFrame, cleared, with m_nFrameBytes valid bytes.
    virtual HRESULT CreateFrame(IMoxFrame** out);
    /// Not called by this class.
    virtual HRESULT WillRender() { return S_OK; }
    /// Bytes of audio of the current frame: a multiple of 4, so that consecutive
    /// frames add up to the byte offset of the next one.
    virtual std::int32_t GetFrameBytes();

    // IMoxRender
    HRESULT Prepare(IMoxFrame* target) override;
    HRESULT Render(IMoxFrame* target) override;
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override;
    HRESULT Advance(std::int32_t count, std::int32_t* done) override;

protected:
    /// (bits x channels x rate) / 8 of the owner, cached in the holder while positive.
    std::int32_t GetBytesPerSecond(MoxOwnerProperties& owner);
    /// Sizes m_nFrameBytes and returns the mix frame for it (one reference), or null.
    CMoxComPtr<IMoxFrame> GetMixFrame();
    /// Fails with E_OUTOFMEMORY when the frame's buffer cannot take size bytes.
    HRESULT CheckFrameSize(IMoxFrame* frame, std::int32_t size);

    std::int32_t m_nFrameBytes = 0;
    CMoxComPtr<IMoxFrame> m_pFrameBuffer;
    CMoxComPtr<IMoxFrame> m_pOwnFrame;
    CMoxComPtr<IMoxFrame> m_pMixFrame;

private:
    HRESULT PrepareMix(IMoxFrame* target);
    void StampTarget(IMoxFrame* target);
};

/// Byte offset of frame p at bps bytes per second and fps frames per second, rounded to
/// the nearest byte and down to a multiple of 4.
std::int64_t MoxAudioByteOffset(std::int64_t p, std::int32_t bps, double fps);
