// The timelapse stream object: frame n is the n-th still of the sequence at the
// timelapse frame rate, copied (or scaled) from the still cache into the target.
#include <algorithm>
#include <cstring>
#include "media/MediaStreams.h"
#include "media/Scaler.h"
#include "media/TimelapseImages.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuard.h"

namespace moxrt::media {
namespace {

// Serves a timelapse as a video stream in which the position m_nFrame picks the still. SeekTo and
// Skip move that position, and ReadFrame draws the still there without advancing it, so repeated
// reads give the same picture. These methods and GetCurrentTime hold m_lock, because they share
// the position, the still cache and the scaler.
class CMoxTimelapseStream final : public CMoxStreamBase {
public:
    CMoxTimelapseStream(const StreamOpenArgs& args, std::unique_ptr<TimelapseImages> images)
        : CMoxStreamBase(args), m_images(std::move(images)), m_fps(MoxFps(args.desc.rate)) {}

    std::int64_t GetCurrentTime() override {
        std::lock_guard<std::mutex> hold(m_lock);
        return FrameNumberToPTS(m_nFrame, m_fps);
    }

    // Snaps to the frame grid and returns the start of the frame chosen, not the time asked for.
    // With 10 stills at 25 fps, a seek to 10000000 (1 s) is held to frame 9 and returns 3600000.
    std::int64_t SeekTo(std::int64_t time, std::int32_t) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_nFrame = std::clamp(PTSToFrameNumber(std::max<std::int64_t>(time, 0), m_fps), 0, m_images->Count() - 1);
        return FrameNumberToPTS(m_nFrame, m_fps);
    }

    HRESULT Skip(std::int32_t frames, std::int32_t* done) override {
        std::lock_guard<std::mutex> hold(m_lock);
        StepFrames(&m_nFrame, frames, done);
        return S_OK;
    }

    // Needs no lock: it reads the still count and the rate, not the position.
    std::int64_t GetDuration() override { return FrameNumberToPTS(m_images->Count(), m_fps); }

    HRESULT ReadFrame(IMoxFrame* target) override {
        return MoxGuarded([&] {
            std::lock_guard<std::mutex> hold(m_lock);
            CMoxComPtr<IMoxImage> image;
            BgraTarget rows;
            HRESULT hr = BeginPicture(target, m_nFrame, m_fps, &image, &rows);
            // S_FALSE also ends the read here, as a success without a picture.
            if (hr != S_OK) return hr;
            // Points to a picture m_images owns, which a later Get may evict, so the lock stays
            // held until Deliver has finished.
            const BgraPicture* still = nullptr;
            std::string message;
            hr = m_images->Get(m_nFrame, &still, &message);
            if (FAILED(hr)) {
                Fail(message);
                return hr;  // the target keeps its previous picture
            }
            hr = Deliver(*still, rows);
            if (SUCCEEDED(hr)) image->SetBlendFlag(m_images->HasAlpha() ? 1 : 0);
            return hr;
        });
    }

private:
    HRESULT Deliver(const BgraPicture& still, const BgraTarget& rows) {
        if (still.width != rows.width || still.height != rows.height) {
            // BGRA is packed, so only the first plane is used, at four bytes a pixel.
            const std::uint8_t* planes[4] = {still.bits.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {still.width * 4, 0, 0, 0};
            // Premultiplied stills scale as they are; bicubic overshoot is kept within alpha.
            const RowAlpha alpha = m_images->HasAlpha() ? RowAlpha::kLimit : RowAlpha::kKeep;
            return m_scaler.Convert(planes, strides, AV_PIX_FMT_BGRA, still.width, still.height, rows, alpha);
        }
        // Copied row by row because the target's stride may exceed width * 4; any padding stays
        // untouched.
        for (int y = 0; y < rows.height; ++y)
            std::memcpy(rows.bits + static_cast<std::size_t>(y) * rows.stride,
                        still.bits.data() + static_cast<std::size_t>(y) * still.width * 4,
                        static_cast<std::size_t>(still.width) * 4);
        return S_OK;
    }

    std::unique_ptr<TimelapseImages> m_images;
    Scaler m_scaler;
    double m_fps;
    std::int32_t m_nFrame = 0;
};

}  // namespace

// Takes over `images`, which must already be open with at least one still: SeekTo clamps to
// Count() - 1.
HRESULT CreateTimelapseStream(const StreamOpenArgs& args, std::unique_ptr<TimelapseImages> images,
                              IMoxMediaStream** out) {
    return MoxGuarded([&] {
        *out = MoxNewHeld<CMoxTimelapseStream>(args, std::move(images));
        return S_OK;
    });
}

}  // namespace moxrt::media
