// Keeping and copying a converted picture.
#include "media/ConvertedCopy.h"
#include <cstring>
#include <new>

namespace moxrt::media {

// The unscaled 8-bit 4:2:0 conversion runs libswscale's vector path at about the speed
// of a copy; everything else converts per pixel with more work than a copy.
bool ConvertedCopy::DearerThanACopy(const AVFrame* picture, const BgraTarget& target) {
    const auto format = static_cast<AVPixelFormat>(picture->format);
    const bool plain = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_NV12;
    return !plain || picture->width != target.width || picture->height != target.height;
}

bool ConvertedCopy::CopyTo(const Of& of, const BgraTarget& target) const {
    if (!m_bKept || !(of == m_last)) return false;
    const std::size_t row = static_cast<std::size_t>(target.width) * 4;
    for (std::int32_t y = 0; y < target.height; ++y)
        std::memcpy(target.bits + static_cast<std::ptrdiff_t>(y) * target.stride, m_rows.data() + y * row, row);
    return true;
}

void ConvertedCopy::Converted(const Of& of, const AVFrame* picture, const BgraTarget& target) {
    const bool again = of == m_last;
    m_last = of;
    m_bKept = false;
    if (!again || !DearerThanACopy(picture, target)) return;
    const std::size_t row = static_cast<std::size_t>(target.width) * 4;
    try {
        m_rows.resize(row * static_cast<std::size_t>(target.height));
    } catch (const std::bad_alloc&) {
        return;  // converting again next time is all that is lost
    }
    for (std::int32_t y = 0; y < target.height; ++y)
        std::memcpy(m_rows.data() + y * row, target.bits + static_cast<std::ptrdiff_t>(y) * target.stride, row);
    m_bKept = true;
}

}  // namespace moxrt::media
