// The source timeline: the component's one creatable class. A timeline element that
// stands for one media file or timelapse folder and embeds the renders that decode it.
#pragma once
#include <string>
#include "CUnknown.h"
#include "MoxSourceAudioRender.h"
#include "MoxSourceReadStatus.h"
#include "MoxSourceVideoRender.h"
#include "MoxTimelineBase.h"

/// The class table's creation function: the new timeline's non-delegating side with
/// one reference and S_OK in *result, or null with the failure in *result.
scombase::INonDelegatingUnknown* CreateMoxSourceTimeline(IUnknown* outer, HRESULT* result);

/// Mouse filters saved with the properties, at most.
constexpr int kMaxMouseFilters = 100;

// Both renders live inside this object and take it as their outer object: their
// IUnknown operations (and every reference a host takes on them) land here, so a host
// holding only a render keeps the whole timeline alive. The base's render slots stay null.
class CMoxSourceTimeline : public CMoxTimelineBase, public IMoxSource {
public:
    explicit CMoxSourceTimeline(IUnknown* outer);
    ~CMoxSourceTimeline() override;

    DECLARE_IUNKNOWN
    /// Adds IID_IMoxSource to the base's answers.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    /// Marks both embedded renders.
    void SetRendersDirty(bool dirty) override;

    /// The embedded renders; S_OK when both outs are null.
    HRESULT GetRenders(IMoxRender** audio, IMoxRender** video) override;
    /// Runs Refresh.
    HRESULT GetInfo() override;
    /// Nothing to refresh: the source's information is published when it opens.
    HRESULT Refresh() override;

    /// The handlers of the file path, the stream indexes and the enable flags.
    void RegisterHandlers() override;
    /// A copy of the properties with every clip's properties as "kMouseFilter_Prop_%d".
    HRESULT GetProperties(IMoxProperties** out) override;
    /// The service's ordered copy, then the saved mouse filters appended as clips.
    HRESULT SetProperties(IMoxProperties* source) override;

    /// Writes the published keys' defaults straight into the store.
    void ResetSourceProperties();
    /// Base.kCLSID and Base.kIID of the class, straight into the store.
    void StoreIdentity();

private:
    HRESULT OnFileNameChanged(const wchar_t* key, const CMoxValue& value);
    HRESULT OnVideoStreamIndexChanged(const wchar_t* key, const CMoxValue& value);
    HRESULT OnAudioStreamIndexChanged(const wchar_t* key, const CMoxValue& value);
    HRESULT OnAudioEnableChanged(const wchar_t* key, const CMoxValue& value);
    HRESULT OnVideoEnableChanged(const wchar_t* key, const CMoxValue& value);
    HRESULT OnStreamIndexChanged(const wchar_t* own, const wchar_t* other, const CMoxValue& value);
    HRESULT OnRenderRateChanged(const wchar_t* key, const CMoxValue& value);
    /// A trim the host set: remembered with its clock, and its start passed to the renders.
    HRESULT OnRangeChanged(const wchar_t* key, const CMoxValue& value);
    /// kRender_TotalFrameCount and kRender_RangFrameNumber counted again on another clock.
    void RecountFrames(const moxsource::MoxSourceRates& before, const moxsource::MoxSourceRates& after);
    /// The stored range's start to both renders (after an open or a recount).
    void PassFirstFrame();

    /// The per-stream way first, the flat way when it fails.
    HRESULT OpenFile();
    HRESULT OpenPerStream(const std::wstring& path);
    HRESULT OpenFlat(const std::wstring& path);
    /// Opens the path, with the host's reader settings copied in first.
    HRESULT OpenReader(IMoxMediaReader* reader, const std::wstring& path);
    HRESULT AttachToRenders(IMoxMediaReader* reader);
    void PublishStreams(IMoxProperties* info);
    /// The host's reader settings (rotation; the timelapse keys for a folder) into a new reader.
    void CopyReaderSettings(IMoxProperties* readerProps, bool folder);
    bool IsDirectory(const wchar_t* path);
    static void LogOpenFailure(HRESULT hr, IMoxMediaReader* reader);
    void KeepOpenError(HRESULT hr, const std::wstring& reason);
    HRESULT LoadMouseFilter(IMoxProperties* source, int index, bool* stop);

    /// The trim the host set last, in the frames of the clock it was set at: every recount
    /// starts from it, so rates changed back and forth give back the same trim.
    struct TrimOrigin {
        bool known = false;
        MoxRange range{0, -1};
        double fps = 0.0;
    };

    moxsource::CMoxSourceReadStatus m_readStatus;  // before the renders, which report into it
    CMoxSourceAudioRender m_audioRender;
    CMoxSourceVideoRender m_videoRender;
    std::wstring m_strFileName;
    TrimOrigin m_trim;
};
