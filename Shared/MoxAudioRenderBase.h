// CMoxAudioRenderBase: the render base for sound. Each audible child writes into a frame
// of its own, the platform's post-processor mixes them into a mix frame (each child with
// its kRender_AudioGain), the mix goes to the target.
#pragma once
#include "MoxRenderBase.h"

class CMoxAudioRenderBase : public CMoxRenderBase {
public:
    explicit CMoxAudioRenderBase(IUnknown* outer);
    ~CMoxAudioRenderBase() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    bool IsAudio() override { return true; }
    /// Mixes the audible children's frames into the region: the post-processor starts a
    /// sum and takes each child's frame with the child's properties (its gain). Without
    /// audible children the own frame (silence) is processed without properties.
    HRESULT Postprocess(CMoxComPtr<IMoxFrame> own, CMoxComPtr<IMoxFrame> region) override;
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
    /// The base's Close; then the frame buffer, own, mix and child frames go.
    HRESULT Close() override;
    /// kControl_ParentFrameBytes: the next Prepare sizes the frame by the parent's span;
    /// everything else as the base.
    HRESULT Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) override;

protected:
    /// (bits x channels x rate) / 8 of the owner, cached in the holder while positive.
    std::int32_t GetBytesPerSecond(MoxOwnerProperties& owner);
    /// Sizes m_nFrameBytes and returns the mix frame for it (one reference), or null.
    CMoxComPtr<IMoxFrame> GetMixFrame();
    /// Fails with E_OUTOFMEMORY when the frame's buffer cannot take size bytes.
    HRESULT CheckFrameSize(IMoxFrame* frame, std::int32_t size);

    std::int32_t m_nFrameBytes = 0;
    /// The byte count the parent told for the next Prepare; -1 when it told none.
    std::int32_t m_nParentFrameBytes = -1;
    CMoxComPtr<IMoxFrame> m_pFrameBuffer;
    CMoxComPtr<IMoxFrame> m_pOwnFrame;
    CMoxComPtr<IMoxFrame> m_pMixFrame;
    /// The frames of the second and later audible children (the first renders into the
    /// own frame), kept between frames while large enough.
    std::vector<CMoxComPtr<IMoxFrame>> m_childFrames;

private:
    /// The frame of audible child i, cleared with m_nFrameBytes valid bytes when prepare
    /// is set; null when it cannot be made.
    IMoxFrame* ChildFrame(std::size_t i, bool prepare);
    HRESULT PrepareMix(IMoxFrame* target);
    void StampTarget(IMoxFrame* target);
};
