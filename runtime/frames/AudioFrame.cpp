// The audio frame: a zero-filled (silent) buffer of signed 16-bit interleaved samples.
#include "frames/AlignedBuffer.h"
#include "frames/FrameBase.h"
#include "frames/Frames.h"

namespace moxrt {
namespace {

// Builds silent audio frames whose buffer keeps its size for the frame's whole life. NewAudioFrame
// checks the format, allocates the zeroed bytes and moves them into the frame, which then owns
// them. The base class does the copying and the valid-byte bookkeeping, and reaches the buffer
// through Capacity and Bytes.
class CMoxAudioFrame final : public CMoxFrameBase {
public:
    CMoxAudioFrame(AlignedBytes bytes, std::uint32_t capacity) : m_bytes(std::move(bytes)), m_nCapacity(capacity) {}

    std::int32_t GetKind() override { return MoxStreamType::kStreamType_Audio; }
    std::int32_t GetWidth() override { return 0; }
    std::int32_t GetHeight() override { return 0; }
    IMoxImage* GetImage(IMoxImage** out) override {
        // Cleared so that a caller who looks at the out pointer and not the return value also
        // finds no picture.
        if (out) *out = nullptr;
        return nullptr;
    }
    /// Kept as 0 or 1; sound has no alpha, so nothing depends on it.
    std::int32_t GetAlphaFlag() override { return m_nAlpha; }
    HRESULT SetAlphaFlag(std::int32_t flag) override {
        m_nAlpha = flag ? 1 : 0;
        return S_OK;
    }

protected:
    std::uint32_t Capacity() override { return m_nCapacity; }
    std::uint8_t* Bytes() override { return m_bytes.get(); }

private:
    AlignedBytes m_bytes;
    std::uint32_t m_nCapacity;
    std::int32_t m_nAlpha = 0;
};

bool IsValidAudioFormat(std::int32_t samples, std::int32_t rate, std::int32_t channels, std::int32_t format) {
    return format == kAudioFormatS16 && samples >= 0 && samples <= kMaxAudioSamples && channels >= 1 &&
           channels <= kMaxAudioChannels && rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

}  // namespace

HRESULT NewAudioFrame(std::int32_t samples, std::int32_t sampleRate, std::int32_t channels, std::int32_t format,
                      IMoxFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsValidAudioFormat(samples, sampleRate, channels, format)) return E_INVALIDARG;
    // Cannot wrap after the check above: the largest frame, 4194304 samples of 8 channels, takes
    // 67108864 bytes, which also fits the signed GetBufferSize.
    const auto capacity = static_cast<std::uint32_t>(samples) * static_cast<std::uint32_t>(channels) * 2u;
    AlignedBytes bytes = AllocateAligned(capacity);
    // 0 samples still reserve 64 bytes, so null means out of memory and not an empty frame.
    if (!bytes) return E_OUTOFMEMORY;
    CMoxAudioFrame* frame = new (std::nothrow) CMoxAudioFrame(std::move(bytes), capacity);
    if (!frame) return E_OUTOFMEMORY;
    frame->AddRef();
    *out = frame;
    return S_OK;
}

}  // namespace moxrt
