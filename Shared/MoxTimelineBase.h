// CMoxTimelineBase: a property-carrying timeline that holds other timelines as clips,
// ordered by level, position and address, and computes its length from them.
#pragma once
#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>
#include "CUnknown.h"
#include "MoxClipIndex.h"
#include "MoxService.h"
#include "compat/lock.h"
#include "mox/IMoxRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxPtr.h"

class CMoxRenderBase;  // the render framework's base of the video and audio renders

/// The iterator's cursor: an int32 property of the timeline itself.
inline constexpr const wchar_t* kIteratorCurrentKey = L"Iterator.Current";

namespace moxshared {
/// Notify code a clip sends its parent when its place (level, position, frame range) or
/// what decides it (frame rate, file, stream) may have changed without the clip leaving
/// and re-joining the set: the parent reads its clips' places again before its next
/// lookup, and its renders refresh. Takes no lock, so a clip may send it under its own.
constexpr std::uint32_t kNotifyClipPlaceChanged = 5098;
}  // namespace moxshared

// Locks: m_clipsLock guards m_clips. Lock order where calls nest: a timeline's lock
// before the locks of its clips (a walk over the clips calls into them while holding
// it). The lock is recursive: a clip's handler may remove and re-append the clip.
class CMoxTimelineBase : public scombase::CUnknown,
                         public IMoxTimelineBase,
                         public IMoxTimelineInfo,
                         public IMoxClonable,
                         public IMoxIterator,
                         public CMoxService {
public:
    /// A property handler slot: (key, new value) -> result; runs before the value is stored.
    using Handler = HRESULT (CMoxTimelineBase::*)(const wchar_t* key, const CMoxValue& value);
    /// Which render GetRenders asks CreateRender for.
    enum class RenderKind { kAudio, kVideo };

    /// outer: the aggregating object or null. Nothing else happens until Init.
    explicit CMoxTimelineBase(IUnknown* outer);
    ~CMoxTimelineBase() override;

    // Primary virtual operations. Their order is part of the contract (derived
    // timelines replace them by slot): keep these declarations first and in order.
    /// Copies the render format to every clip; E_FAIL without clips.
    virtual HRESULT SyncClipFormats();
    /// Whether the timeline's Base.kCLSID is CLSID_MoxTimeline.
    virtual bool IsPlainTimeline();
    virtual HRESULT OnSourceSize(const wchar_t* key, const CMoxValue& value);              // 6
    virtual HRESULT OnSourceTotalFrameCount(const wchar_t* key, const CMoxValue& value);   // 7
    virtual HRESULT OnSourceFramerate(const wchar_t* key, const CMoxValue& value);         // 8
    virtual HRESULT OnSourceExtra(const wchar_t* key, const CMoxValue& value);             // 9
    virtual HRESULT OnSourceSampleRate(const wchar_t* key, const CMoxValue& value);        // 10
    virtual HRESULT OnSourceBitsPerSample(const wchar_t* key, const CMoxValue& value);     // 11
    virtual HRESULT OnSourceChannels(const wchar_t* key, const CMoxValue& value);          // 12
    virtual HRESULT OnSourceRangeFrameNumber(const wchar_t* key, const CMoxValue& value);  // 13
    /// Passes the size to every clip's Render.kRender_Size.
    virtual HRESULT OnRenderSize(const wchar_t* key, const CMoxValue& value);    // 14
    virtual HRESULT OnRenderRegion(const wchar_t* key, const CMoxValue& value);  // 15
    /// Moves the timeline within its parent; always S_OK.
    virtual HRESULT OnRenderPosition(const wchar_t* key, const CMoxValue& value);         // 16
    virtual HRESULT OnRenderTotalFrameCount(const wchar_t* key, const CMoxValue& value);  // 17
    /// Moves the timeline within its parent; a failed removal stops the move.
    virtual HRESULT OnRenderRangeFrameNumber(const wchar_t* key, const CMoxValue& value);  // 18
    /// Passes the rate to the clips and rescales the position; a negative rate fails.
    virtual HRESULT OnRenderFramerate(const wchar_t* key, const CMoxValue& value);      // 19
    virtual HRESULT OnRenderSampleRate(const wchar_t* key, const CMoxValue& value);     // 20
    virtual HRESULT OnRenderBitsPerSample(const wchar_t* key, const CMoxValue& value);  // 21
    virtual HRESULT OnRenderChannels(const wchar_t* key, const CMoxValue& value);       // 22
    virtual HRESULT OnMotionURI(const wchar_t* key, const CMoxValue& value);            // 23
    virtual HRESULT OnTransitionID(const wchar_t* key, const CMoxValue& value);         // 24
    virtual HRESULT OnTransitionRangeTime(const wchar_t* key, const CMoxValue& value);  // 25
    virtual HRESULT OnBaseName(const wchar_t* key, const CMoxValue& value);             // 26
    /// Moves the timeline within its parent; the re-append's result.
    virtual HRESULT OnBaseLevel(const wchar_t* key, const CMoxValue& value);  // 27
    virtual HRESULT OnCustom28(const wchar_t* key, const CMoxValue& value);   // 28
    virtual HRESULT OnCustom29(const wchar_t* key, const CMoxValue& value);   // 29
    virtual HRESULT OnCustom30(const wchar_t* key, const CMoxValue& value);   // 30
    /// Marks the renders this timeline created as having a changed clip set.
    virtual void SetRendersDirty(bool dirty);  // 31

    /// The handler function that calls slot M of the context object (through its
    /// table, so a derived replacement runs). The context is a T*.
    template <class T, HRESULT (T::*M)(const wchar_t*, const CMoxValue&)>
    static HRESULT CallHandler(void* context, const wchar_t* key, const CMoxValue& value) {
        return (static_cast<T*>(context)->*M)(key, value);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMoxTimelineBase
    HRESULT GetRenders(IMoxRender** audio, IMoxRender** video) override;
    /// 5097 (MoxNotify::kRecomputeLength) recomputes the length; 5098
    /// (moxshared::kNotifyClipPlaceChanged) has the clips' places read again; always S_OK.
    HRESULT Notify(const std::uint32_t* code) override;
    HRESULT AppendClip(IMoxTimelineBase* clip) override;
    HRESULT GetClipCount(std::int32_t* out) override;
    HRESULT Reserved7() override;
    HRESULT RemoveClip(IMoxTimelineBase* clip) override;
    HRESULT RemoveAllClips() override;
    HRESULT GetClipById(const GUID* id, IMoxTimelineBase** out) override;
    HRESULT GetClipIds(const MoxRange* frames, std::vector<GUID>* out) override;
    HRESULT GetIterator(IMoxIterator** out) override;
    HRESULT GetId(GUID* out) override;

    // IMoxTimelineInfo: trivial here, filled in by derived timelines.
    HRESULT GetInfo() override;
    HRESULT Refresh() override;
    std::int32_t TranslateIn(std::int32_t frame) override;
    std::int32_t TranslateOut(std::int32_t frame) override;

    // IMoxClonable
    /// A new timeline written into an XML document by the platform serializer and read back.
    HRESULT Clone(IMoxTimelineBase** out) override;

    // IMoxIterator: the cursor is the property "Iterator.Current".
    HRESULT First() override;
    HRESULT Next() override;
    CMoxPtr<IUnknown> Current() override;

    // IMoxService
    /// Store (when missing), counter reset, the base's handlers, a new identifier, an
    /// empty clip set and every default. S_OK even when no store could be made: such a
    /// timeline has no properties and its property operations fail with E_UNEXPECTED.
    HRESULT Init() override;
    /// The base's handler table (one entry per key, this object as context).
    void RegisterHandlers() override;
    /// Counts the change; a key that can move this timeline within its parent without
    /// its handlers re-placing it tells the parent (kNotifyClipPlaceChanged).
    void OnAfterSet(const wchar_t* key) override;

protected:
    /// Creates the render of a kind with this timeline's IUnknown as its outer object
    /// and one non-delegating reference for the caller. Derived timelines may replace it.
    virtual HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out);

    /// This object as the context its handlers are registered with.
    void* HandlerContext() { return static_cast<CMoxTimelineBase*>(this); }
    /// Recomputes Render.kRender_TotalFrameCount and the range end (plain timelines only).
    void RecomputeLength();
    /// Copies the clip set under the lock (walks call into clips on the copy).
    std::vector<CMoxComPtr<IMoxTimelineBase>> SnapshotClips();

    std::vector<CMoxComPtr<IMoxTimelineBase>> m_clips;  // set order, one reference each
    compat::CriticalSection m_clipsLock;
    GUID m_id{};
    CMoxRenderBase* m_pAudioRender = nullptr;  // one non-delegating reference; null until asked
    CMoxRenderBase* m_pVideoRender = nullptr;

private:
    enum class MovePolicy { kLevel, kPosition, kRange };
    HRESULT MoveWithinParent(const wchar_t* key, const CMoxValue& value, MovePolicy policy);
    /// Parents followed upwards when appending, at most.
    static constexpr int kMaxNesting = 4096;
    HRESULT InsertClip(IMoxTimelineBase* clip);
    /// Whether clip is this timeline or one of its parents (appending it would nest a
    /// timeline inside itself).
    bool ContainsInChain(IMoxTimelineBase* clip);
    void CopyRenderFormat(IMoxTimelineBase* clip);
    void ForgetParent(IMoxTimelineBase* clip);
    void ReleaseAllClips();
    /// After an append: the length grows to cover the new clip without reading the
    /// others again (their extents are known from the last full computation).
    void ExtendLength(IMoxTimelineBase* clip);
    /// Writes the length (frames) and the range end that follows from it; a changed range
    /// is told to the parent.
    void StoreLength(std::int64_t total);
    /// Tells the parent that this timeline's place may have changed.
    void TellParentPlaceChanged();
    /// The facts of one clip of the set read again (after it took the render format).
    void ReadFactsAgain(IMoxTimelineBase* clip);
    /// Under m_clipsLock: the places read again when a clip said they changed.
    void FreshenClipFacts();
    /// Under m_clipsLock: the set index of clip (found by its key), or npos.
    std::size_t FindClip(IMoxTimelineBase* clip);
    HRESULT EnsureRender(RenderKind kind, CMoxRenderBase** slot);
    HRESULT QueryRender(CMoxRenderBase* render, IMoxRender** out);
    void ReleaseRenders();
    void WriteDefaults();
    HRESULT SetClipRates(const wchar_t* key, const MoxRational& rate, float fps);
    void RescalePosition(const wchar_t* key, float fps);
    /// A clip's gain in its parent's mix: a finite number of at least 0, else E_INVALIDARG.
    HRESULT OnRenderAudioGain(const wchar_t* key, const CMoxValue& value);

    // Under m_clipsLock, with m_clips: the clips by address (membership in constant
    // time), and the end of the furthest clip as last computed over the whole set.
    // A clip's extent changes through its handlers, which take it out of the set
    // (a full computation) and append it again; so appends extend that end.
    std::unordered_set<const IMoxTimelineBase*> m_clipAddresses;
    std::int64_t m_nClipsEnd = 0;
    bool m_bClipsEndKnown = false;
    // Under m_clipsLock: each clip's place and identifier as read when it joined the set
    // (m_clipFacts[i] is m_clips[i]'s), and the index over them. A clip whose place
    // changes while it stays in the set sets m_bClipFactsStale (from any thread, without
    // the lock): the facts are read again before the next lookup.
    std::vector<moxshared::MoxClipFacts> m_clipFacts;
    moxshared::MoxClipIndex m_clipIndex;
    std::atomic<bool> m_bClipFactsStale{false};
};
