// CMoxVideoRenderBase: the render base for pictures. Visibility and covering, an own
// frame cut to the render's region, post-processing, composing and transitions.
#pragma once
#include "MoxRenderBase.h"
#include "MoxVideoAlpha.h"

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
    /// filled with the level's background when the children render (transparent for a
    /// render with a parent, opaque black for the top-most one unless its timeline asks
    /// for kRender_TransparentBackground), unless the bottom one covers it all with an
    /// opaque picture. At the region frame's size it is the region frame itself.
    virtual HRESULT CreateFrame(IMoxFrame** out);
    /// Called by Render with the own frame before the children render into it.
    virtual HRESULT WillRender(IMoxFrame* frame);
    /// The render-local frame (exclusive) up to which the picture this render composes
    /// stays opaque over its whole region, from `frame` on; `frame` when it may hold
    /// transparency there. A composing level is opaque where its background is, or where
    /// a visible clip that may cover is opaque itself; a render that draws its own
    /// picture (in WillRender, or a source) says what that picture is.
    virtual std::int64_t OpaqueUntil(std::int32_t frame);

    /// Lets the render hand its one visible child the parent's frame itself when nothing
    /// of its own would change the picture (a render with a parent, no transition, its
    /// region the whole target at the target's size): the child draws there as it would
    /// have drawn into the own frame copied or blended over it, one whole-frame pass the
    /// fewer. The plain timeline's renders allow it; a derived render that draws in
    /// WillRender must not.
    void SetPassThrough(bool allowed) { m_bPassThrough = allowed; }

    /// Answers moxshared::kControl_OpaqueRun through OpaqueUntil; the rest as the base.
    HRESULT Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) override;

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
    /// Whether the owner timeline has no parent: its render's frame is the host's.
    bool IsTopMost();
    /// What the own frame starts as: opaque black for the top-most render unless its
    /// timeline sets kRender_TransparentBackground, transparent (all zero) otherwise.
    std::uint32_t BackgroundColour();
    /// The timeline frame (exclusive) where the child's opaque picture ends, as seen from
    /// the timeline frame `frame` its clip covers (capped at the clip's end); `frame` when
    /// it may hold transparency there.
    std::int64_t ChildOpaqueEnd(IMoxRender* child, IMoxProperties* props, const moxshared::MoxClipPlace& place,
                                std::int64_t frame);
    /// Whether the child may hide what lies beneath it (full region, no motion, mask or
    /// transition, kRender_NoCover not set; or kRender_FullCover set).
    bool MayCover(IMoxProperties* child);

    CMoxComPtr<IMoxImageProc> m_pImageProc;
    MoxTransitionContext m_transition;
    CMoxComPtr<IMoxFrame> m_pFrameBuffer;
    CMoxComPtr<IMoxFrame> m_pOwnFrame;
    CMoxComPtr<IMoxFrame> m_pRegionFrame;
    std::int32_t m_nCoverMs = 7000;
    MoxSize m_targetSize{0, 0};
    std::int32_t m_bTargetSizeChanged = 1;
    MoxRect m_regionRect{0, 0, 0, 0};
    /// The children a cover hid at the last UpdateRenderList: one that is drawn again is
    /// brought to its frame first (it was left behind, or sought ahead to the cover's end).
    MoxRenderList m_coveredRenders;
    /// The region composed over the target, for a transition of a region with alpha.
    CMoxComPtr<IMoxFrame> m_pTransitionPicture;
    bool m_bPassThrough = false;

private:
    HRESULT PrepareComposition(IMoxFrame* target);
    HRESULT RenderComposition(IMoxFrame* target);
    bool BottomChildCovers();
    void FillOwnFrame(std::uint32_t colour);
    /// Opaque black over the child's region of image (the own frame's, or the target's
    /// when the child drew there).
    void FillChildArea(IMoxRender* child, IMoxImage* image);
    bool PassesThrough(IMoxFrame* target);
    std::int64_t OpaqueRunAt(IMoxTimelineBase* owner, std::int64_t t);
    HRESULT RenderThrough(IMoxFrame* target);
    /// Marks the own and region frames as carrying alpha to blend with, or as opaque.
    void MarkFrameAlpha(bool alpha);
    /// The region over the target's picture as it stands at its top-left (a transition
    /// mixes into the target what the region shows over it, not its transparency).
    IMoxImage* RegionOverTarget(IMoxImage* region, IMoxImage* target);
    void KeepReadyForCoverEnd(IMoxRender* child, const moxshared::MoxClipPlace& place, std::int64_t coverEnd);
    void StartTransition(std::int32_t position, std::int32_t first, std::int32_t last);
};
