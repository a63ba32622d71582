// The audio stream object: a byte position in the delivered sound (44100 Hz, stereo,
// signed 16-bit) and the size of the current frame; ReadSample hands out exactly that
// frame's bytes, Skip moves on by whole frames, SeekTo goes to the byte offset of a time.
#include <algorithm>
#include <vector>
#include "media/AudioDecoder.h"
#include "media/DecodedSample.h"
#include "media/MediaStreams.h"
#include "mox/MoxGuard.h"

namespace moxrt::media {
namespace {

// Serves a stream's sound one frame at a time from a single byte position. The frame size starts
// at zero, so SetFrameBytes has to come before a useful ReadSample or Skip. ReadSample leaves the
// position alone: asking again gives the same frame until Skip, SeekTo or SetFrameBytes moves it.
// These calls take m_lock, because they share the position and frame size.
constexpr std::int32_t kMaxFrameBytes = 64 * 1024 * 1024;

class CMoxAudioStream final : public CMoxStreamBase {
public:
    explicit CMoxAudioStream(const StreamOpenArgs& args) : CMoxStreamBase(args) {}

    HRESULT Open() {
        std::string message;
        HRESULT hr = m_decoder.Open(Source(), m_args.timeZero, &message);
        if (FAILED(hr)) Fail(message);
        return hr;
    }

    HRESULT SetFrameBytes(std::int32_t bytes, std::int64_t startOffset) override {
        // The size is later cast to unsigned and allocated whole, so a negative or huge one is
        // refused before anything changes.
        if (bytes < 0 || bytes > kMaxFrameBytes) return E_INVALIDARG;
        std::lock_guard<std::mutex> hold(m_lock);
        m_nFrameBytes = bytes;
        // A start offset of -1 keeps the current position.
        if (startOffset != -1) m_nOffset = startOffset;
        return S_OK;
    }

    HRESULT ReadSample(IMoxDecodedSample** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return MoxGuarded([&] {
            std::lock_guard<std::mutex> hold(m_lock);
            StreamLease::Use use(&m_decoder.Lease(), StreamPool::Use::kRead);
            StreamLease& lease = m_decoder.Lease();
            if (lease.FileChanged()) return FileChanged("audio");
            if (!m_pSample || !m_pSample->Exclusive())
                m_pSample = CMoxComPtr<CMoxDecodedSample>(new CMoxDecodedSample());
            std::int64_t start = TimeOfByteOffset(m_nOffset);
            std::int64_t duration = TimeOfByteOffset(m_nOffset + m_nFrameBytes) - start;
            bool enabled = Enabled();
            std::uint8_t* data = m_pSample->Refill(static_cast<std::uint32_t>(m_nFrameBytes), start, duration,
                                                   enabled ? 0 : SampleFlags::kSilenceOnly);
            HRESULT hr = S_OK;
            std::string message;
            if (enabled)
                hr = m_decoder.Read(m_nOffset, static_cast<std::uint32_t>(m_nFrameBytes), data, &message);
            else
                std::fill(data, data + m_nFrameBytes, std::uint8_t{0});
            if (lease.FileChanged()) return FileChanged("audio");
            if (!message.empty()) return CannotOpen("audio", hr, message);
            if (FAILED(hr)) Fail("audio decoding failed");
            const std::int64_t end = std::min(m_nOffset + m_nFrameBytes, ByteOffsetOfTime(GetDuration()));
            if (enabled && m_decoder.RanOutBefore(end)) CheckFileAtDataEnd(lease);
            if (lease.FileChanged()) return FileChanged("audio");
            m_pSample->AddRef();
            *out = m_pSample.Get();
            return S_OK;
        });
    }

    std::int64_t GetCurrentTime() override {
        std::lock_guard<std::mutex> hold(m_lock);
        return TimeOfByteOffset(m_nOffset);
    }

    std::int64_t SeekTo(std::int64_t time, std::int32_t) override {
        std::lock_guard<std::mutex> hold(m_lock);
        StreamLease::Use use(&m_decoder.Lease(), StreamPool::Use::kPositioned);
        m_nOffset = ByteOffsetOfTime(std::max<std::int64_t>(time, 0));
        if (Enabled() && m_nFrameBytes > 0 && !m_decoder.Lease().FileChanged()) {
            // Decoded now, as a video seek decodes its picture: a seek made ahead of time
            // (a clip prepared before it plays) leaves the sound ready for ReadSample,
            // which reports any failure.
            m_scratch.resize(static_cast<std::size_t>(m_nFrameBytes));
            std::string message;
            MoxGuarded([&] {
                return m_decoder.Read(m_nOffset, static_cast<std::uint32_t>(m_nFrameBytes), m_scratch.data(), &message);
            });
        }
        return TimeOfByteOffset(m_nOffset);
    }

    HRESULT Skip(std::int32_t frames, std::int32_t* done) override {
        std::lock_guard<std::mutex> hold(m_lock);
        // Widened before multiplying: 32 frames of 64 MiB already exceed 32 bits.
        m_nOffset += static_cast<std::int64_t>(frames) * m_nFrameBytes;
        if (done) *done = frames;
        return S_OK;
    }

    std::int64_t GetDuration() override { return m_args.desc.duration; }

private:
    AudioDecoder m_decoder;
    CMoxComPtr<CMoxDecodedSample> m_pSample;  // reused while nobody else holds it
    std::vector<std::uint8_t> m_scratch;      // what a seek decodes ahead lands here
    std::int64_t m_nOffset = 0;
    std::int32_t m_nFrameBytes = 0;
};

}  // namespace

HRESULT CreateAudioStream(const StreamOpenArgs& args, IMoxMediaStream** out) {
    return CreateOpenedStream<CMoxAudioStream>(args, out);
}

}  // namespace moxrt::media
