// The BGRA image of a video frame: allocation, fill, copy and the blend flag.
#include "frames/MoxImage.h"
#include <algorithm>
#include <cstring>
#include "mox/MoxGuids.h"

namespace moxrt {

// Holds the pixels of one picture and replaces them as a whole. Create and Resize both go through
// Allocate, which touches the members only once the new buffer exists, so a failure leaves size,
// stride and bits agreeing. Fill and CopyFrom rely on those members to stay inside the buffer.
CMoxImage* CMoxImage::Create(std::int32_t width, std::int32_t height, HRESULT* hr) {
    CMoxImage* image = new (std::nothrow) CMoxImage();
    *hr = image ? image->Allocate(width, height) : E_OUTOFMEMORY;
    if (FAILED(*hr)) {
        // No reference has been handed out yet, so the object is deleted directly.
        delete image;
        return nullptr;
    }
    return image;
}

HRESULT CMoxImage::Allocate(std::int32_t width, std::int32_t height) {
    if (!IsValidImageSize(width, height)) return E_INVALIDARG;
    const std::int32_t stride = StrideForWidth(width);
    AlignedBytes bits = AllocateAligned(static_cast<std::size_t>(stride) * height);
    if (!bits) return E_OUTOFMEMORY;
    // Frees the old pixels: pointers taken from GetBits before a Resize dangle from here on.
    m_bits = std::move(bits);
    m_nWidth = width;
    m_nHeight = height;
    m_nStride = stride;
    return S_OK;
}

void* CMoxImage::Answer(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IMoxImage) return static_cast<IMoxImage*>(this);
    return nullptr;
}

HRESULT CMoxImage::Fill(std::uint32_t color) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(m_bits.get());
    std::fill(pixels, pixels + GetByteSize() / 4, color);
    return S_OK;
}

HRESULT CMoxImage::Resize(std::int32_t width, std::int32_t height) { return Allocate(width, height); }

HRESULT CMoxImage::CopyFrom(IMoxImage* source) {
    if (!source) return E_POINTER;
    if (source == this) return S_OK;
    if (source->GetWidth() != m_nWidth || source->GetHeight() != m_nHeight || !source->GetBits()) return E_INVALIDARG;
    const std::uint8_t* from = source->GetBits();
    // Row by row, because the two strides may differ; the signed source offset also allows a
    // negative stride. Row padding keeps its old bytes.
    for (std::int32_t y = 0; y < m_nHeight; ++y)
        std::memcpy(m_bits.get() + static_cast<std::size_t>(y) * m_nStride,
                    from + static_cast<std::ptrdiff_t>(y) * source->GetStride(),
                    static_cast<std::size_t>(m_nWidth) * 4);
    return S_OK;
}

HRESULT CMoxImage::SetBlendFlag(std::int32_t blend) {
    m_nBlend = blend ? 1 : 0;
    return S_OK;
}

}  // namespace moxrt
