// CMoxRenderBase: the common base of every render. It tracks which clip renders matter
// at a frame, prepares the ones that start soon, and forwards the host's calls to them.
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include "CUnknown.h"
#include "MoxPropertiesLink.h"
#include "MoxRenderFailure.h"
#include "MoxRenderUtil.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProcessing.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxPtr.h"

/// The process-wide prepare executor: created once, by the first render constructed (null
/// when that failed: children are then sought synchronously, and creation is not tried
/// again), drained and released at unload. Atomic: renders run on several threads.
extern std::atomic<IMoxPrepareExecutor*> g_pPrepareExecutor;

/// The owner timeline's properties and the bytes-per-second cache of the audio render.
struct MoxOwnerProperties {
    CMoxComPtr<IMoxProperties> pProps;
    std::int32_t nBytesPerSecond = 0;
    IMoxProperties* operator->() const { return pProps.Get(); }
    IMoxProperties* Get() const { return pProps.Get(); }
};

/// A seek still to be made on a preparing child: the child (one reference) and its local frame.
struct MoxRenderSeek {
    CMoxComPtr<IMoxRender> pRender;
    std::int32_t nFrame;
};

/// A preparing child whose seek waits until its clip starts within the open-ahead
/// distance: the child (one reference) and the timeline frame where its clip starts.
struct MoxWaitingSeek {
    CMoxComPtr<IMoxRender> pRender;
    std::int64_t nStart;
};

using MoxRenderList = std::vector<CMoxComPtr<IMoxRender>>;

/// How far ahead of the playhead (milliseconds) a preparing child is sought, and so opens
/// its input and decoder: the pre-roll still decides which clips are prepared, this which
/// of them hold an open input. See docs/renders.md for the measurement behind it.
constexpr std::int32_t kOpenAheadMs = 1000;

/// The frame that child `index` of the render list prepares and renders into, given the
/// frame the parent was handed; an empty function means that frame for every child.
using MoxChildFrames = std::function<IMoxFrame*(std::size_t index, IMoxFrame* target)>;
/// Told the place in the render list and the result of each child as it renders, and
/// whether a failed child left its part of the frame to this level (a leaf: a source, or
/// a render that names no failed clip of its own) rather than filling it itself.
using MoxChildRendered = std::function<void(std::size_t index, HRESULT result, bool leafFailed)>;

/// Aggregated under the timeline that creates it: the IMoxRender IUnknown operations land
/// on that timeline, and the render holds no reference on it. It takes no lock: calls on
/// one render must not overlap. A render the prepare executor seeks guards itself.
class CMoxRenderBase : public scombase::CUnknown, public IMoxRender {
public:
    /// outer: the owning timeline's IUnknown.
    explicit CMoxRenderBase(IUnknown* outer);
    ~CMoxRenderBase() override;

    // Hooks, in their slot order: declared first, so that they follow the destructor in
    // the primary table. Every operation declared after them that overrides one of
    // IMoxRender's (its IUnknown three, then its own seven) takes a further slot of the
    // primary table too, so the video and audio bases' own operations come after those.
    /// Left empty by every render of the library.
    virtual void EmptyHook() {}
    /// Decides the post-processor's class, the side of GetParentRender and whether
    /// pending seeks go to the prepare executor.
    virtual bool IsAudio() = 0;
    virtual HRESULT WillPostprocess(CMoxComPtr<IMoxFrame> source, CMoxComPtr<IMoxFrame> region,
                                    CMoxComPtr<IMoxProperties> properties);
    virtual HRESULT Postprocess(CMoxComPtr<IMoxFrame> own, CMoxComPtr<IMoxFrame> region);
    virtual HRESULT WillCompose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target);
    virtual HRESULT Compose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target);
    /// The clip timeline's render of this render's kind (one reference), or null.
    virtual void GetClipRender(CMoxComPtr<IMoxRender>* out, IMoxTimelineBase* clip) = 0;
    /// Rebuilds m_renderList from m_activeRenders for the timeline frame.
    virtual void UpdateRenderList(std::int32_t frame) = 0;
    virtual MoxRenderList* GetRenderList() { return &m_renderList; }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMoxRender
#define MOX_RENDER_OP(result, name, params) result name params override;
#include "mox/IMoxRenderOps.h"
#undef MOX_RENDER_OP

    /// Set by the owning timeline when its clip set changes; read and cleared by RefreshRenders.
    void SetClipsChanged(bool changed) { m_bClipsChanged = changed; }

protected:
    /// The owner's IMoxTimelineBase (one reference) or null.
    CMoxComPtr<IMoxTimelineBase> GetOwnerTimeline();
    CMoxComPtr<IMoxService> GetOwnerService();
    MoxOwnerProperties GetOwnerProperties();
    /// The owner's change counter, or -1 without a property service.
    std::int32_t GetPropertyVersion();
    /// The parent timeline's render of this render's kind, or null.
    CMoxComPtr<IMoxRender> GetParentRender();
    HRESULT EnsurePostProcess();
    /// Rebuilds the child lists for a timeline frame of the owner and sets m_bInRange.
    HRESULT RefreshRenders(std::int32_t frame, bool force);
    /// The owner's kRender_RangFrameNumber.
    MoxRange ReadOwnRange();
    /// What the post-processing request is to keep of the properties given.
    CMoxComPtr<IMoxProperties> ForRequest(CMoxComPtr<IMoxProperties> given);
    /// Prepare and Render of the child renders, bottom first, each into the frame frameOf
    /// names; `rendered`, when given, hears each child's place and result before the next
    /// one draws. Every child renders, whatever the others returned; the result is the
    /// first failure (S_OK when none), and m_frameFailure names its clip.
    HRESULT PrepareChildren(IMoxFrame* target, const MoxChildFrames& frameOf);
    HRESULT RenderChildren(IMoxFrame* target, const MoxChildFrames& frameOf, const MoxChildRendered& rendered = {});
    /// Writes m_frameFailure on the owner (Render.kRender_FailedClip*) when it differs
    /// from what was written last; the writes do not count as the host's changes.
    void PublishFrameFailure();
    /// What this class's Prepare, Render, Advance and Close do, by a name a render further
    /// down reaches past an intermediate base's override (the source's video render).
    HRESULT GenericPrepare(IMoxFrame* target);
    HRESULT GenericRender(IMoxFrame* target);
    HRESULT GenericAdvance(std::int32_t count, std::int32_t* done);
    HRESULT GenericClose();
    /// Calls op with a local out value, 0 to start with, and hands that value on to out when
    /// the caller asked for one, whatever op answers: the video and audio bases' Seek and
    /// Advance, so that the common base and the children always get an out value.
    template <class Op>
    static HRESULT WithLocalOut(std::int32_t* out, Op op) {
        std::int32_t local = 0;
        const HRESULT hr = op(&local);
        if (out) *out = local;
        return hr;
    }
    /// Brings a child that is to draw now to its render-local frame: its queued seeks are
    /// withdrawn (they would move it after it has started) and it is sought there, on the
    /// calling thread, unless it already stands on it.
    static void BringToFrame(IMoxRender* child, std::int32_t local);
    /// range.start + local, as a 64-bit timeline frame.
    std::int64_t TimelineFrame(const MoxRange& range, std::int64_t local) const { return range.start + local; }

    std::int32_t m_nPosition = -1;
    std::atomic<bool> m_bClipsChanged{false};
    /// The timeline frame the child lists were last classified for, and whether it lay in
    /// range then; INT64_MIN before the first classification.
    std::int64_t m_nClassifiedFrame = INT64_MIN;
    bool m_bClassifiedInRange = false;
    std::vector<std::int32_t> m_boundaryFrames;
    MoxRange m_boundaryRange{0, -1};  // the own range and rate the boundaries were built for
    double m_fBoundaryFps = 0.0;
    bool m_bInRange = true;
    MoxRenderList m_activeRenders;
    MoxRenderList m_renderList;
    std::vector<MoxRenderSeek> m_pendingSeeks;
    std::int32_t m_nPrerollMs = 5000;
    MoxRenderList m_preparingRenders;
    std::int32_t m_nPostrollMs = 3000;
    MoxRenderList m_endedRenders;
    std::int32_t m_nOpenAheadMs = kOpenAheadMs;
    /// Preparing children not yet sought: their clips start beyond the open-ahead distance.
    std::vector<MoxWaitingSeek> m_waitingSeeks;
    CMoxComPtr<IMoxPostProcess> m_pPostProcess;
    CMoxComPtr<IMoxPostRequest> m_pPostRequest;
    std::int32_t m_nLastPropertyVersion = -1;
    std::int32_t m_bPropertiesChanged = 1;
    GUID m_controlId;
    /// The first clip that failed in the last RenderChildren, and what the owner's keys say.
    moxshared::MoxClipFailure m_frameFailure;
    moxshared::MoxClipFailure m_publishedFailure;

private:
    // The owner's properties as the request keeps them: without a reference, so that the
    // request (held for the render's life) does not keep the owner alive.
    CMoxComPtr<CMoxPropertiesLink> m_pOwnerLink;

    struct RefreshContext;
    HRESULT BuildBoundaryFrames();
    /// Whether the child lists must be classified again for the frame: a boundary at it,
    /// one passed since the last classification, or a change of being in range.
    bool NeedsClassifying(std::int64_t frame) const;
    void ClassifyAll(std::int64_t frame, bool force, bool clipsChanged);
    void CollectNewRenders(RefreshContext& ctx, MoxRenderList* fresh);
    void ClassifyRender(RefreshContext& ctx, IMoxRender* child);
    /// A child that has just become preparing: sought now when its clip starts within
    /// the open-ahead distance, else kept waiting.
    void PrepareSoon(RefreshContext& ctx, IMoxRender* child, std::int64_t start);
    /// A preparing child that now plays: its queued seek is dropped, and it is brought to
    /// its frame here when that seek has not been made.
    void StartPlaying(RefreshContext& ctx, IMoxRender* child, std::int64_t position);
    /// Moves the waiting children whose clips now start within the distance to the
    /// pending seeks.
    void PromoteWaitingSeeks(std::int64_t frame);
    bool IsOwnedClip(IMoxRender* child);
    void SortActiveRenders();
    void FlushPendingSeeks();
    /// Seeks every render of the list to target - its position; the count that succeeded.
    int SeekChildren(std::int64_t target);
    int AdvanceChildren(std::int64_t target, std::int32_t count, std::int32_t* done);
};

/// Whether the list holds the render.
bool MoxListHolds(const MoxRenderList& list, IMoxRender* render);
