// The BGRA image of a video frame: 64-byte aligned rows whose stride is a multiple of
// 64 bytes, and the blend flag that tells a composer to blend rather than copy.
#pragma once
#include <cstdint>
#include "frames/AlignedBuffer.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxComObject.h"

namespace moxrt {

/// The only pixel format the runtime's pixel work takes.
constexpr std::uint32_t kFormatBGRA = MoxPixelFormat::kBGRA;
/// Largest width or height of a picture.
constexpr std::int32_t kMaxImageSide = 16384;

/// Whether a picture of width x height can be made (both 1..kMaxImageSide).
constexpr bool IsValidImageSize(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}
/// Bytes per row for a width: 4 per pixel, rounded up to a multiple of 64.
constexpr std::int32_t StrideForWidth(std::int32_t width) { return (width * 4 + 63) / 64 * 64; }

class CMoxImage final : public MoxComObject<CMoxImage, IMoxImage> {
public:
    /// A zero-filled (transparent black) image, or null when the size is refused or the
    /// memory cannot be had; *hr tells which.
    static CMoxImage* Create(std::int32_t width, std::int32_t height, HRESULT* hr);

    void* Answer(REFIID iid);

    std::uint32_t GetFormat() override { return kFormatBGRA; }
    /// color is 0xAARRGGBB: in memory B, G, R, A. The row padding is filled too.
    HRESULT Fill(std::uint32_t color) override;
    std::int32_t GetWidth() override { return m_nWidth; }
    std::int32_t GetHeight() override { return m_nHeight; }
    std::int32_t GetStride() override { return m_nStride; }
    std::uint8_t* GetBits() override { return m_bits.get(); }
    /// New zero-filled pixels of the new size; a refused size leaves the image as it was.
    HRESULT Resize(std::int32_t width, std::int32_t height) override;
    std::uint32_t GetByteSize() override { return static_cast<std::uint32_t>(m_nStride) * m_nHeight; }
    /// Pixels of a source of the same width and height (any stride).
    HRESULT CopyFrom(IMoxImage* source) override;
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    /// Non-zero is stored as 1.
    HRESULT SetBlendFlag(std::int32_t blend) override;
    std::int32_t GetBlendFlag() override { return m_nBlend; }

private:
    CMoxImage() = default;
    ~CMoxImage() = default;
    friend class MoxComObject<CMoxImage, IMoxImage>;
    HRESULT Allocate(std::int32_t width, std::int32_t height);

    AlignedBytes m_bits;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::int32_t m_nStride = 0;
    std::int32_t m_nBlend = 0;
};

}  // namespace moxrt
