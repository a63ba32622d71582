// The video stream of an animated WebP: a position on the frame grid, the picture each
// frame shows decoded by libwebp's animation decoder (which can only go on or start
// again: a frame before the current picture is decoded from the first one, unless the
// process's picture cache holds it), converted into the target frame's image.
//
// The decoder and the file's bytes are the process's pool's to let go (StreamPool), as a
// media file's demuxer and decoder are: they open on the stream's first seek or read and
// open again, from the first picture, on the use after the pool let them go.
#include <algorithm>
#include <cstring>
#include "cache/PictureCache.h"
#include "compat/text.h"
#include "media/MediaStreams.h"
#include "media/Scaler.h"
#include "media/StreamPool.h"
#include "media/WebpAnimation.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuard.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {

// Marks the cached pictures of this stream as libwebp's canvases (premultiplied BGRA),
// apart from any decoder output of the same file.
constexpr std::int64_t kCanvasPictures = 0x77656270;  // "webp"

class CMoxWebpAnimationStream final : public CMoxStreamBase, public PoolMember {
public:
    explicit CMoxWebpAnimationStream(const StreamOpenArgs& args)
        : CMoxStreamBase(args),
          m_timing(WebpTiming::FromDelays(args.desc.pictureDelays)),
          m_fps(MoxFps(args.desc.rate)) {}
    ~CMoxWebpAnimationStream() override { m_member = StreamPool::Membership(); }

    HRESULT Open() {
        m_scaler.SetSettings(m_args.picture);
        m_scaler.SetAlpha(m_args.desc.alpha);
        m_bCacheable = m_args.probed != nullptr;
        if (m_bCacheable) {
            m_key.file = m_args.probed->identity;
            m_key.stream = m_args.desc.index;
            m_key.settings.Add(kCanvasPictures).Add(m_args.desc.rate.num).Add(m_args.desc.rate.den);
        }
        m_member = StreamPool::Process().Join(this);
        return S_OK;
    }

    std::int64_t GetCurrentTime() override {
        std::lock_guard<std::mutex> hold(m_lock);
        return FrameNumberToPTS(m_nFrame, m_fps);
    }

    std::int64_t SeekTo(std::int64_t time, std::int32_t) override {
        std::lock_guard<std::mutex> hold(m_lock);
        Use use(this, StreamPool::Use::kPositioned);
        m_nFrame = std::clamp(PTSToFrameNumber(std::max<std::int64_t>(time, 0), m_fps), 0, LastFrame());
        if (Enabled()) MoxGuarded([this] { return ShowCurrent(); });  // decode now, ahead of ReadFrame
        return FrameNumberToPTS(m_nFrame, m_fps);
    }

    HRESULT Skip(std::int32_t frames, std::int32_t* done) override {
        std::lock_guard<std::mutex> hold(m_lock);
        StepFrames(&m_nFrame, frames, done);
        return S_OK;
    }

    std::int64_t GetDuration() override { return FrameNumberToPTS(m_args.desc.frameCount, m_fps); }

    HRESULT ReadFrame(IMoxFrame* target) override {
        return MoxGuarded([&] {
            std::lock_guard<std::mutex> hold(m_lock);
            Use use(this, StreamPool::Use::kRead);
            CMoxComPtr<IMoxImage> image;
            BgraTarget rows;
            HRESULT hr = BeginPicture(target, m_nFrame, m_fps, &image, &rows);
            if (hr != S_OK) return hr;
            hr = ShowCurrent();
            if (FAILED(hr)) return hr;  // the target stays as it was
            if (!m_shown) return MOX_E_MEDIA;
            hr = m_scaler.Convert(m_shown.get(), rows);
            if (FAILED(hr)) return hr;
            image->SetBlendFlag(m_scaler.Alpha() != StreamAlpha::kNone ? 1 : 0);
            Counters().converted.fetch_add(1, std::memory_order_relaxed);
            return S_OK;
        });
    }

    /// The pool's: the decoder, the file's bytes, the converter and the picture go.
    void LetGo() override {
        m_animation.Close();
        m_scaler.Release();
        m_current.reset();
        m_shown.reset();
        m_nShown = -1;
    }

private:
    /// One operation on the stream: the pool leaves it alone meanwhile.
    class Use {
    public:
        Use(CMoxWebpAnimationStream* stream, StreamPool::Use use) : m_stream(stream), m_use(use) {
            StreamPool::Process().Begin(m_stream->m_member.Get());
        }
        ~Use() { StreamPool::Process().End(m_stream->m_member.Get(), m_use); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        CMoxWebpAnimationStream* m_stream;
        StreamPool::Use m_use;
    };

    std::int32_t LastFrame() const { return std::max(0, m_args.desc.frameCount - 1); }
    StreamCounters& Counters() { return *m_args.shared->Counters(static_cast<std::size_t>(m_args.desc.index)); }

    /// Opens the decoder when the pool let it go (or it never opened), from the first
    /// picture, for the file the reader probed.
    HRESULT Ensure() {
        if (m_animation.IsOpen()) return S_OK;
        if (m_args.probed && (m_args.probed->Changed() || !m_args.probed->StillSame())) return FileChanged("video");
        const std::uint64_t canvas = static_cast<std::uint64_t>(m_args.desc.width) * m_args.desc.height * 4;
        // The file held in memory counts as an open input, so that a timeline of many
        // animations keeps only those near the playhead open, as for media files.
        PoolCost cost;
        cost.inputs = 1;
        cost.fixed = canvas * 3;  // the decoder's two canvases and the picture shown
        StreamPool::Process().Reserve(m_member.Get(), cost);
        std::string message;
        const HRESULT hr = m_animation.Open(m_args.source.path, &message);
        if (FAILED(hr)) {
            StreamPool::Process().Update(m_member.Get(), PoolCost{});
            return CannotOpen("video", hr, message);
        }
        cost.fixed = m_animation.Bytes() + canvas;
        StreamPool::Process().Update(m_member.Get(), cost);
        Counters().opens.fetch_add(1, std::memory_order_relaxed);
        return S_OK;
    }

    /// Makes the picture of the current frame the one shown: from the cache, by decoding
    /// on, or by decoding from the first picture. Past a picture that does not decode,
    /// the last one before it is shown.
    HRESULT ShowCurrent() {
        const std::int32_t picture = std::min(m_timing.PictureAt(m_nFrame), m_nReadable - 1);
        if (picture < 0) return MOX_E_MEDIA;  // the first picture does not decode (said once)
        if (picture == m_nShown && m_shown) return S_OK;
        if (ShowCached(picture)) return S_OK;
        HRESULT hr = Ensure();
        if (FAILED(hr)) return hr;
        const bool playingOn = picture == m_animation.Position();
        if (picture < m_animation.Position()) m_animation.Rewind();
        if (m_shown == m_current) m_nShown = -1;  // the canvas shown is written over from here
        while (m_animation.Position() <= picture) {
            const std::int32_t index = m_animation.Position();
            const std::uint8_t* canvas = nullptr;
            std::string message;
            hr = m_animation.Next(&canvas, &message);
            if (FAILED(hr)) return DecodeFailed(index, message);
            hr = Keep(canvas, index, !playingOn);
            if (FAILED(hr)) return hr;
        }
        m_shown = m_current;
        m_nShown = picture;
        return S_OK;
    }

    bool ShowCached(std::int32_t picture) {
        cache::CachedPicture hit;
        if (!m_bCacheable || !cache::PictureCache::Process().Find(m_key, m_timing.starts[picture], &hit)) return false;
        m_shown = hit.frame;
        m_nShown = picture;
        Counters().cached.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    /// The canvas as the current picture (a frame of its own once the cache holds the one
    /// before); offered to the cache when it was passed on the way to a frame asked for.
    HRESULT Keep(const std::uint8_t* canvas, std::int32_t index, bool offer) {
        // The frame shown last may be written over (it is replaced at the end of this
        // decode); one the cache or a caller still holds may not.
        const long users = m_current.use_count() - (m_shown == m_current ? 1 : 0);
        if (!m_current || users > 1 || !av_frame_is_writable(m_current.get())) {
            FramePtr frame = NewFrame();
            if (!frame) return E_OUTOFMEMORY;
            frame->format = AV_PIX_FMT_BGRA;
            frame->width = m_args.desc.width;
            frame->height = m_args.desc.height;
            if (av_frame_get_buffer(frame.get(), 64) < 0) return E_OUTOFMEMORY;
            m_current = std::shared_ptr<AVFrame>(frame.release(), [](AVFrame* f) { av_frame_free(&f); });
        }
        AVFrame* f = m_current.get();
        const std::size_t row = static_cast<std::size_t>(f->width) * 4;
        for (int y = 0; y < f->height; ++y)
            std::memcpy(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0], canvas + y * row, row);
        Counters().decoded.fetch_add(1, std::memory_order_relaxed);
        if (offer && m_bCacheable) {
            const std::size_t last = m_timing.starts.size() - 1;
            const std::int64_t next = static_cast<std::size_t>(index) < last ? m_timing.starts[index + 1]
                                                                             : cache::kEndOfStream;
            cache::PictureCache::Process().Insert(m_key, f, m_timing.starts[index], next);
        }
        return S_OK;
    }

    /// Picture `index` does not decode: it and the pictures after it show the one before
    /// (the canvas last decoded), said once per stream; with none before, the frame fails.
    HRESULT DecodeFailed(std::int32_t index, const std::string& message) {
        m_nReadable = std::min(m_nReadable, index);
        if (!m_bDecodeFailureNoted) {
            m_bDecodeFailureNoted = true;
            MOX_LOG(MoxLogLevel::kWarning, L"video: %s (%s)", compat::FromUtf8(message).c_str(),
                    compat::FromUtf8(m_args.source.path).c_str());
            Fail("video: " + message);
        }
        if (index == 0 || !m_current) return MOX_E_MEDIA;
        m_shown = m_current;
        m_nShown = index - 1;
        return S_OK;
    }

    const WebpTiming m_timing;
    const double m_fps;
    WebpAnimation m_animation;
    Scaler m_scaler;
    cache::TrackKey m_key;
    bool m_bCacheable = false;
    std::shared_ptr<AVFrame> m_current;      // the canvas last decoded
    std::shared_ptr<const AVFrame> m_shown;  // the picture of the frame shown (decoded or cached)
    std::int32_t m_nShown = -1;              // its index
    bool m_bDecodeFailureNoted = false;
    std::int32_t m_nReadable = 0x7FFFFFFF;  // pictures before the first that failed to decode
    std::int32_t m_nFrame = 0;
    StreamPool::Membership m_member;  // last: leaves the pool first, so nothing is let go meanwhile
};

}  // namespace

HRESULT CreateWebpAnimationStream(const StreamOpenArgs& args, IMoxMediaStream** out) {
    return CreateOpenedStream<CMoxWebpAnimationStream>(args, out);
}

}  // namespace moxrt::media
