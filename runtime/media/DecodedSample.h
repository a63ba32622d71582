// The decoded audio sample a stream hands out: exactly the bytes of the current frame,
// with its start and duration. Streams reuse a sample nobody else holds.
#pragma once
#include <cstdint>
#include <vector>
#include "mox/IMoxMedia.h"
#include "mox/MoxComObject.h"

namespace moxrt::media {

/// GetFlags bits.
namespace SampleFlags {
constexpr std::int32_t kSilenceOnly = 1;  ///< the stream is disabled: no sound decoded
}

class CMoxDecodedSample final : public MoxComObject<CMoxDecodedSample, IMoxDecodedSample> {
public:
    void* Answer(REFIID iid);
    std::int32_t GetKind() override;
    HRESULT GetTime(std::int64_t* start, std::int64_t* duration) override;
    HRESULT GetFlags(std::int32_t* out) override;
    std::int32_t GetFrameNumber() override { return -1; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    std::uint32_t GetByteCount() override { return static_cast<std::uint32_t>(m_data.size()); }
    const std::uint8_t* GetData() override { return m_data.data(); }

    /// Whether the creating stream is the only holder (then it may refill the sample).
    bool Exclusive() const { return RefCount() == 1; }
    /// Sizes the bytes for a refill and sets the times and flags.
    std::uint8_t* Refill(std::uint32_t bytes, std::int64_t start, std::int64_t duration, std::int32_t flags);
    /// The MoxStreamType GetKind answers (audio unless a mouse stream says otherwise).
    void SetKind(std::int32_t kind) { m_kind = kind; }

private:
    std::vector<std::uint8_t> m_data;
    std::int64_t m_start = 0, m_duration = 0;
    std::int32_t m_flags = 0;
    std::int32_t m_kind = MoxStreamType::kStreamType_Audio;
};

}  // namespace moxrt::media
