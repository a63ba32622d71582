// What video and audio frames share: presentation time and duration, the source and
// composed frame numbers, and the valid byte count over a buffer of fixed capacity.
#pragma once
#include <cstdint>
#include "mox/IMoxMedia.h"
#include "mox/MoxComObject.h"

namespace moxrt {

/// A frame with no number yet reports this from both frame-number getters.
constexpr std::int32_t kNoFrameNumber = -1;

class CMoxFrameBase : public MoxComObject<CMoxFrameBase, IMoxFrame, IMoxFrameData> {
public:
    void* Answer(REFIID iid);

    // IMoxFrame
    HRESULT SetTime(std::int64_t start, std::int64_t duration) override;
    HRESULT GetTime(std::int64_t* start, std::int64_t* duration) override;
    /// The valid bytes: the capacity while none were set, else the count last set.
    std::uint32_t GetByteCount() override;
    std::uint8_t* GetData() override { return Bytes(); }
    /// Zeroes the whole buffer (audio: silence; video: transparent black, 0x00000000);
    /// the valid count stays.
    HRESULT Clear() override;
    HRESULT Reserved11() override { return E_NOTIMPL; }

    // IMoxFrameData
    std::int32_t GetFrameNumber() override { return m_nFrameNumber; }
    std::int32_t GetSourceFrameNumber() override { return m_nSourceFrameNumber; }
    std::uint32_t GetValidBytes() override { return GetByteCount(); }
    HRESULT SetSourceFrameNumber(std::int32_t frame) override;
    HRESULT SetFrameNumber(std::int32_t frame) override;
    std::uint8_t* GetBuffer() override { return Bytes(); }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    /// Copies min(count, capacity) bytes to the start of the buffer and makes that the
    /// valid count: S_OK, or S_FALSE when the data was cut to the capacity.
    HRESULT CopyIn(const std::uint8_t* data, std::uint32_t count) override;
    /// E_INVALIDARG (count unchanged) beyond the capacity.
    HRESULT SetValidBytes(std::uint32_t count) override;
    std::int32_t GetBufferSize() override { return static_cast<std::int32_t>(Capacity()); }

    virtual ~CMoxFrameBase() = default;

protected:
    CMoxFrameBase() = default;
    /// Bytes the buffer holds.
    virtual std::uint32_t Capacity() = 0;
    virtual std::uint8_t* Bytes() = 0;

private:
    std::int64_t m_nStart = 0;
    std::int64_t m_nDuration = 0;
    std::int32_t m_nFrameNumber = kNoFrameNumber;
    std::int32_t m_nSourceFrameNumber = kNoFrameNumber;
    bool m_bValidSet = false;
    std::uint32_t m_nValidBytes = 0;
};

}  // namespace moxrt
