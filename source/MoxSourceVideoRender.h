// CMoxSourceVideoRender: the video render of a source timeline. It decodes the picture
// at its position through the media reader's video stream straight into the target.
#pragma once
#include <cstdint>
#include "MoxSourceRates.h"
#include "MoxSourceReadStatus.h"
#include "MoxSourceStreams.h"
#include "MoxVideoRenderBase.h"
#include "compat/lock.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxCommon.h"

// Lock: m_lock guards the decoder state (streams, position, dirty flag) for every
// IMoxRender operation of this class. Lock order: the owner timeline's clip lock may be
// taken inside it (the child renders are walked under it), never the other way round.
class CMoxSourceVideoRender : public CMoxVideoRenderBase {
public:
    /// outer: the source timeline's IMoxTimelineBase.
    explicit CMoxSourceVideoRender(IUnknown* outer);
    ~CMoxSourceVideoRender() override;

    /// IID_IMoxMouseEffectControl goes to the mouse-effect object when there is one.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    /// Takes the reader the timeline has just opened and passes the enable flags to it;
    /// the result of reading the owner's kSource_Framerate (S_OK without a reader). A
    /// reader other than the attached one (null included) drops the open streams and
    /// lets the render try to open again.
    HRESULT AttachReader(CMoxComPtr<IMoxMediaReader> reader);
    /// The timeline's new kRender_Framerate: frame numbers count on that clock from now on.
    void SetRenderRate(const MoxRational& rate);
    /// The start of the timeline's kRender_RangFrameNumber (render frames): render frame n
    /// shows the timeline's frame first + n. A change moves the decoder at the next frame.
    void SetFirstFrame(std::int32_t first);
    /// Where failed reads are reported (the timeline's keys); set once by the timeline.
    void SetReadStatus(moxsource::CMoxSourceReadStatus* status) { m_report.Attach(status); }

    /// Opaque while the clip runs unless the timeline's pictures carry alpha
    /// (kSource_HasAlpha): then never, so the clip neither hides nor skips a clear.
    std::int64_t OpaqueUntil(std::int32_t frame) override;

    HRESULT Prepare(IMoxFrame* target) override;
    HRESULT Render(IMoxFrame* target) override;
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override;
    HRESULT Advance(std::int32_t count, std::int32_t* done) override;
    std::int32_t GetPosition() override;
    HRESULT Close() override;

private:
    /// The clock of the render's frame numbers (the file's rate unless the render rate differs).
    double Fps() const { return m_rates.Fps(); }
    void DropStreams();
    /// Stamps a decoded picture: one millisecond after its start.
    void StampPicture(IMoxFrame* target);
    /// Opens the chosen video stream and its mouse-data stream; runs under m_lock.
    /// *streamFailure: why a video stream of the file could not be given (S_OK: none).
    HRESULT OpenVideoStream(HRESULT* streamFailure);
    /// Whether a video stream is open, opening it when needed; a failed open clears
    /// m_bStreamOk for good, unless it failed for a resource limit.
    bool EnsureStream();
    HRESULT FindMouseStream(IMoxMediaReader* reader, std::int32_t index);
    /// The timeline frame render frame n stands for, and the file's own frame shown there.
    std::int32_t ShownFrame(std::int32_t n) const;
    std::int32_t FileFrame(std::int32_t n) const { return m_rates.SourceFrameOf(ShownFrame(n)); }
    /// Moves the decoder to the frame unless it already stands there.
    void SeekDecoder(std::int32_t frame);
    /// A stream opened outside Seek, or a new range start: the decoder goes to the position.
    void PlaceDecoder();
    /// A frame without a picture of its own: stamped, failing with MOX_E_MEDIA when a video
    /// stream of the file could not be opened, S_OK when there is none.
    HRESULT RenderUndecoded(IMoxFrame* target);
    /// The position's frame could not be read: the timeline's keys, the log line, MOX_E_MEDIA.
    HRESULT ReadFailed(HRESULT code, const std::wstring& reason);
    /// Reads the position's picture into the target: straight into it when opaque; a
    /// picture with alpha into m_pPicture, then composed over what the target holds.
    HRESULT ReadPicture(IMoxFrame* target);
    /// Whether the picture goes through m_pPicture: it carries alpha, and the target is
    /// not the host's own frame with a transparent background (that takes it as it is).
    bool ComposesOwnPicture();
    /// m_pPicture over the target: blended where it carries alpha (over opaque black when
    /// the target is the host's), copied when the picture came out opaque.
    void ComposePicture(IMoxFrame* target);
    /// Writes cursor position, click and progress into the mouse filters' parameters.
    void UpdateMouseFilters(const MoxMouseSample& sample);
    void PrepareMouseEffect(IMoxFrame* target);

    CMoxComPtr<IMoxMediaStream> m_pVideoStream;
    CMoxComPtr<IMoxMediaStream> m_pMouseStream;
    std::int32_t m_bMouseDirty = 1;
    CMoxComPtr<IMoxMouseEffect> m_pMouseEffect;
    compat::CriticalSection m_lock;
    moxsource::MoxSourceRates m_rates;  // kSource_Framerate read by AttachReader, and the render rate
    std::int32_t m_bStreamOk = 1;
    CMoxComPtr<IMoxMediaReader> m_pReader;
    /// The picture of a file with alpha, decoded apart from the target (sized to it).
    CMoxComPtr<IMoxFrame> m_pPicture;
    std::int32_t m_nFirstFrame = 0;  // kRender_RangFrameNumber's start
    /// What the decoder needs before the next frame: nothing, going to the position from a
    /// stream that has just opened (it stands on the file's first frame), or going there
    /// after the range's start changed.
    enum class Place { kNone, kOpened, kMoved } m_place = Place::kNone;
    moxsource::MoxOpenFailure m_openFailure;
    moxsource::CMoxReadReporter m_report{moxsource::MoxReadKind::kVideo, L"video"};
};
