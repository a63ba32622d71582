// The BGRA converter over libswscale: one context reused across frames of one shape.
#include "media/Scaler.h"
#include "mox/MoxResults.h"

namespace moxrt::media {

HRESULT Scaler::Convert(const AVFrame* frame, const BgraTarget& target) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return E_INVALIDARG;
    return Convert(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), frame->width,
                   frame->height, target);
}

HRESULT Scaler::Convert(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int width,
                        int height, const BgraTarget& target) {
    if (!target.bits || target.width <= 0 || target.height <= 0 || target.stride < target.width * 4)
        return E_INVALIDARG;
    if (width <= 0 || height <= 0 || format == AV_PIX_FMT_NONE) return E_INVALIDARG;
    if (!m_sws || format != m_srcFormat || width != m_srcW || height != m_srcH || target.width != m_dstW ||
        target.height != m_dstH) {
        m_sws.reset(sws_getContext(width, height, format, target.width, target.height, AV_PIX_FMT_BGRA,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_sws) return MOX_E_MEDIA;
        m_srcFormat = format;
        m_srcW = width;
        m_srcH = height;
        m_dstW = target.width;
        m_dstH = target.height;
    }
    std::uint8_t* dst[4] = {target.bits, nullptr, nullptr, nullptr};
    int dstStride[4] = {target.stride, 0, 0, 0};
    int rows = sws_scale(m_sws.get(), planes, strides, 0, height, dst, dstStride);
    if (rows <= 0) return MOX_E_MEDIA;
    ++m_nConversions;
    return S_OK;
}

}  // namespace moxrt::media
