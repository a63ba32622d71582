// CMoxVideoRenderBase: the render base for pictures. Visibility and covering, an own
// frame cut to the render's region, post-processing, composing and transitions.
#pragma once
#include "MoxRenderBase.h"

/// State of the current transition. The frames and the transition object are held only
/// while a transition is active.
struct MoxTransitionContext {
    IMoxRender* pRender = nullptr;  // the render itself: not counted
    CMoxComPtr<IMoxFrame> pTarget;
    CMoxComPtr<IMoxFrame> pRegion;
    CMoxComPtr<IMoxFrame> pTarget2;
    std::int32_t bActive = 0;
    wchar_t szId[128] = {};
    CMoxComPtr<IMoxTransition> pTransition;
};

class CMoxVideoRenderBase : public CMoxRenderBase {
public:
    explicit CMoxVideoRenderBase(IUnknown* outer);
    ~CMoxVideoRenderBase() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    bool IsAudio() override { return false; }
    HRESULT WillCompose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target) override;
    HRESULT Compose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target) override;
    void GetClipRender(CMoxComPtr<IMoxRender>* out, IMoxTimelineBase* clip) override;
    void UpdateRenderList(std::int32_t frame) override;
    /// The frame buffer as IMoxFrame, sized to the region (width a multiple of 4). It is
    /// filled opaque black when the children render, unless the bottom one covers it all.
    /// At the region frame's size it is the region frame itself (nothing to scale).
    virtual HRESULT CreateFrame(IMoxFrame** out);
    /// Called by Render with the own frame before the children render into it.
    virtual HRESULT WillRender(IMoxFrame* frame);

    // IMoxRender
    HRESULT Prepare(IMoxFrame* target) override;
    HRESULT Render(IMoxFrame* target) override;
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override;
    HRESULT Advance(std::int32_t count, std::int32_t* done) override;
    /// The base's Close; then the image processor, the transition and every frame the
    /// render holds (region, buffer, own frame) go.
    HRESULT Close() override;

protected:
    /// Drops the transition's frames and object; the context becomes inactive.
    void ResetTransition();
    /// The image processor, created on first use; null when it cannot be made.
    IMoxImageProc* GetImageProc();
    /// The region frame for the current target size and region (one reference), or null.
    CMoxComPtr<IMoxFrame> GetRegionFrame();
    /// Sets and returns whether a transition is active at the current position.
    std::int32_t UpdateTransition();
    HRESULT ComposeTransition(IMoxFrame* region);
    /// Stamps the target with the presentation time and frame number of the position.
    void StampTarget(IMoxFrame* target);

    CMoxComPtr<IMoxImageProc> m_pImageProc;
    MoxTransitionContext m_transition;
    CMoxComPtr<IMoxFrame> m_pFrameBuffer;
    CMoxComPtr<IMoxFrame> m_pOwnFrame;
    CMoxComPtr<IMoxFrame> m_pRegionFrame;
    std::int32_t m_nCoverMs = 7000;
    MoxSize m_targetSize{0, 0};
    std::int32_t m_bTargetSizeChanged = 1;
    MoxRect m_regionRect{0, 0, 0, 0};

private:
    HRESULT PrepareComposition(IMoxFrame* target);
    HRESULT RenderComposition(IMoxFrame* target);
    bool BottomChildCovers();
    void FillOwnFrame();
    void FillChildArea(IMoxRender* child);
    bool MayCover(IMoxProperties* child);
    void KeepReadyForCoverEnd(IMoxRender* child, const moxshared::MoxClipPlace& place, std::int64_t coverEnd);
    void StartTransition(std::int32_t position, std::int32_t first, std::int32_t last);
};
