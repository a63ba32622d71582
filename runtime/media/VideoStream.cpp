// The video stream object: a position on the frame grid, frame-accurate seeks that
// decode eagerly (so a seek made ahead of time leaves the picture ready), and pictures
// converted straight into the target frame's image.
#include <algorithm>
#include "compat/text.h"
#include "media/ConvertedCopy.h"
#include "media/MediaStreams.h"
#include "media/PictureFilter.h"
#include "media/Scaler.h"
#include "media/VideoDecoder.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuard.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {

class CMoxVideoStream final : public CMoxStreamBase {
public:
    explicit CMoxVideoStream(const StreamOpenArgs& args) : CMoxStreamBase(args) {}
    // The pool may let the decoder go on another thread at any time, and with it the
    // converter, the kept conversion and the filter (AlsoLetGo): leave it before those
    // members are destroyed, which happens before the decoder's own destructor runs.
    ~CMoxVideoStream() override { m_decoder.Lease().Leave(); }

    HRESULT Open() {
        m_scaler.SetSettings(m_args.picture);
        m_scaler.SetAlpha(m_args.desc.alpha);
        m_decoder.KeepNeighbours(m_args.picture.deinterlace);
        // The converter's threads and the kept conversion go with the decoder.
        m_decoder.AlsoLetGo([this] {
            m_scaler.Release();
            m_copy.Clear();
            m_filter.Release();
        });
        std::string message;
        AVRational rate{static_cast<int>(m_args.desc.rate.num), static_cast<int>(m_args.desc.rate.den)};
        HRESULT hr = m_decoder.Open(Source(), m_args.timeZero + m_args.desc.pictureOffset, rate, &message);
        if (FAILED(hr)) Fail(message);
        return hr;
    }

    std::int64_t GetCurrentTime() override {
        std::lock_guard<std::mutex> hold(m_lock);
        return FrameNumberToPTS(m_nFrame, m_decoder.Fps());
    }

    std::int64_t SeekTo(std::int64_t time, std::int32_t flag) override {
        std::lock_guard<std::mutex> hold(m_lock);
        StreamLease::Use use(&m_decoder.Lease(), StreamPool::Use::kPositioned);
        m_decoder.PlayBackwards((flag & MoxSeekFlag::kSeek_Backward) != 0);
        m_nFrame = std::clamp(PTSToFrameNumber(std::max<std::int64_t>(time, 0), m_decoder.Fps()), 0, LastFrame());
        if (Enabled()) MoxGuarded([this] { return ShowCurrent(); });  // decode now, ahead of ReadFrame (which reports)
        return FrameNumberToPTS(m_nFrame, m_decoder.Fps());
    }

    HRESULT Skip(std::int32_t frames, std::int32_t* done) override {
        std::lock_guard<std::mutex> hold(m_lock);
        StepFrames(&m_nFrame, frames, done);
        return S_OK;
    }

    std::int64_t GetDuration() override { return FrameNumberToPTS(m_args.desc.frameCount, m_decoder.Fps()); }

    HRESULT ReadFrame(IMoxFrame* target) override {
        return MoxGuarded([&] {
            std::lock_guard<std::mutex> hold(m_lock);
            StreamLease::Use use(&m_decoder.Lease(), StreamPool::Use::kRead);
            CMoxComPtr<IMoxImage> image;
            BgraTarget rows;
            HRESULT hr = BeginPicture(target, m_nFrame, m_decoder.Fps(), &image, &rows);
            if (hr != S_OK) return hr;
            hr = ShowCurrent();
            if (FAILED(hr)) return hr;  // the target stays as it was
            const AVFrame* picture = m_decoder.Picture();
            if (!picture) return NoPicture();  // the target stays as it was
            const ConvertedCopy::Of of{m_decoder.PictureSerial(), rows.width, rows.height};
            if (!m_copy.CopyTo(of, rows)) {
                picture = Filtered(picture);
                hr = m_scaler.Convert(picture, rows);
                if (FAILED(hr)) return hr;
                m_copy.Converted(of, picture, rows);
            }
            // Pictures of a stream with alpha are premultiplied: the composer blends them.
            image->SetBlendFlag(m_scaler.Alpha() != StreamAlpha::kNone ? 1 : 0);
            m_decoder.Counters().converted.fetch_add(1, std::memory_order_relaxed);
            return m_decoder.PastEnd() ? S_FALSE : hr;  // the last picture there is, not this frame's
        });
    }

private:
    std::int32_t LastFrame() const { return std::max(0, m_args.desc.frameCount - 1); }

    /// The picture through the chain it needs (tone mapping, deinterlacing), or as it is
    /// when it needs none or the chain fails (logged once per stream).
    const AVFrame* Filtered(const AVFrame* picture) {
        const FilterChain chain = FilterChainFor(picture, m_args.picture);
        const AVFrame* out = nullptr;
        if (chain.Empty()) return picture;
        if (SUCCEEDED(m_filter.Apply(m_decoder.Previous(), picture, m_decoder.Next(), chain, &out))) return out;
        if (!m_bFilterFailed)
            MOX_LOG(MoxLogLevel::kWarning, L"picture filter failed: %s", compat::FromUtf8(chain.text).c_str());
        m_bFilterFailed = true;
        return picture;
    }

    /// No picture could be decoded for the frame (none came out of the data on the way to
    /// it): the frame fails, said once per stream in the log and the reader's error text.
    HRESULT NoPicture() {
        if (!m_bNoPictureNoted) {
            m_bNoPictureNoted = true;
            const std::string what = "video: no picture could be decoded for frame " + std::to_string(m_nFrame);
            MOX_LOG(MoxLogLevel::kWarning, L"%s (%s)", compat::FromUtf8(what).c_str(),
                    compat::FromUtf8(m_args.source.path).c_str());
            Fail(what);
        }
        return MOX_E_MEDIA;
    }

    /// Makes the current frame's picture current: a failure only where the frame cannot
    /// be read at all (the file changed, or its demuxer or decoder cannot be opened); a
    /// picture that does not decode leaves the previous one, as always.
    HRESULT ShowCurrent() {
        StreamLease& lease = m_decoder.Lease();
        if (lease.FileChanged()) return FileChanged("video");
        std::string message;
        HRESULT hr = m_decoder.Ensure(&message);
        if (FAILED(hr)) return lease.FileChanged() ? FileChanged("video") : CannotOpen("video", hr, message);
        hr = m_decoder.Show(m_nFrame);
        if (FAILED(hr)) Fail("video decoding failed at frame " + std::to_string(m_nFrame));
        if (m_decoder.PastEnd()) CheckFileAtDataEnd(lease);
        return lease.FileChanged() ? FileChanged("video") : S_OK;
    }

    VideoDecoder m_decoder;
    Scaler m_scaler;
    ConvertedCopy m_copy;
    PictureFilter m_filter;
    bool m_bFilterFailed = false;
    bool m_bNoPictureNoted = false;  // a frame without any picture was logged
    std::int32_t m_nFrame = 0;
};

}  // namespace

HRESULT CreateVideoStream(const StreamOpenArgs& args, IMoxMediaStream** out) {
    return CreateOpenedStream<CMoxVideoStream>(args, out);
}

}  // namespace moxrt::media
