// The BGRA converter over libswscale: one context reused across frames of one shape,
// with threads of its own for large pictures (each converts a band of the rows).
#include "media/Scaler.h"
#include <algorithm>
#include <cstring>
#include <thread>
#include "compat/text.h"
#include "mox/MoxLogger.h"
extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {
// Below about a quarter of 720p a band's set-up costs more than the rows it converts.
// The unscaled 8-bit 4:2:0 conversion has vector code of its own, about seven times
// cheaper per pixel: there a band is worth a thread from half a 1080p picture on
// (measured, sequential decoding to BGRA: 10-bit HEVC gained 1.8-2.2x at 1080p and 4K
// with bands; 8-bit H.264 gained 20-25% at 1080p with two and 8% at 4K with eight
// against four, while 720p stays on one; the conversion runs on the caller's thread
// while the decoder works ahead, so it is what forward play waits for).
constexpr long kPixelsPerBandThread = 230400;
constexpr long kFastPixelsPerBandThread = 1920L * 1080 / 2;
constexpr int kMaxBandThreads = 8;
// Rows of the source converted at a time when the alpha is applied to the converted
// rows on the way (a multiple of every chroma subsampling): the rows are still in the
// cache when the premultiply reads them.
constexpr int kSliceRows = 32;

bool FastPath(AVPixelFormat format, int width, int height, int dstW, int dstH) {
    return (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_NV12) &&
           width == dstW && height == dstH;
}

// Unscaled 8-bit pictures with alpha: packed RGB with alpha is a byte shuffle, 4:2:0
// with alpha swscale's vector code (1080p on one core: 0.13 and 0.43 ms).
bool CheapWithAlpha(AVPixelFormat format, int width, int height, int dstW, int dstH) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && d->comp[0].depth == 8 && (d->nb_components == 4 || format == AV_PIX_FMT_YUVA420P) && width == dstW &&
           height == dstH;
}
}  // namespace

HRESULT Scaler::Convert(const AVFrame* frame, const BgraTarget& target) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return E_INVALIDARG;
    const int turns = QuarterTurns(FrameRotation(frame), m_settings);
    const RowAlpha alpha = RowAlphaFor(frame, m_alpha);
    if (turns != 0) return ConvertTurned(frame, ColourOf(frame), alpha, turns, target);
    return Convert(frame, frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), frame->width,
                   frame->height, ColourOf(frame), alpha, target);
}

void Scaler::UprightSize(const AVFrame* frame, int* width, int* height) const {
    const bool sideways = QuarterTurns(FrameRotation(frame), m_settings) % 2 != 0;
    *width = sideways ? frame->height : frame->width;
    *height = sideways ? frame->width : frame->height;
}

HRESULT Scaler::ConvertTurned(const AVFrame* frame, const PictureColour& colour, RowAlpha alpha, int turns,
                              const BgraTarget& target) {
    if (!target.bits || target.width <= 0 || target.height <= 0 || target.stride < target.width * 4)
        return E_INVALIDARG;
    // Convert at the stored orientation, then turn the pixels clockwise into the target.
    const int w = turns % 2 ? target.height : target.width, h = turns % 2 ? target.width : target.height;
    m_turned.resize(static_cast<std::size_t>(w) * h * 4);
    HRESULT hr = Convert(frame, frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), frame->width,
                         frame->height, colour, alpha, BgraTarget{m_turned.data(), w * 4, w, h});
    if (FAILED(hr)) return hr;
    const std::uint8_t* src = m_turned.data();
    for (int y = 0; y < target.height; ++y) {
        std::uint8_t* row = target.bits + static_cast<std::size_t>(y) * target.stride;
        for (int x = 0; x < target.width; ++x) {
            // The stored pixel that lands at upright (x, y) after the turns.
            const int sx = turns == 1 ? y : turns == 2 ? w - 1 - x : w - 1 - y;
            const int sy = turns == 1 ? h - 1 - x : turns == 2 ? h - 1 - y : x;
            std::memcpy(row + static_cast<std::size_t>(x) * 4, src + (static_cast<std::size_t>(sy) * w + sx) * 4, 4);
        }
    }
    return S_OK;
}

HRESULT Scaler::Convert(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int width,
                        int height, const BgraTarget& target, RowAlpha alpha) {
    const int unsaid = AVCOL_SPC_UNSPECIFIED;
    return Convert(
        nullptr, planes, strides, format, width, height,
        ResolveColour(unsaid, AVCOL_RANGE_UNSPECIFIED, AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED, format, height),
        alpha, target);
}

HRESULT Scaler::Convert(const AVFrame* frame, const std::uint8_t* const planes[4], const int strides[4],
                        AVPixelFormat format, int width, int height, const PictureColour& colour, RowAlpha alpha,
                        const BgraTarget& target) {
    if (!target.bits || target.width <= 0 || target.height <= 0 || target.stride < target.width * 4)
        return E_INVALIDARG;
    if (width <= 0 || height <= 0 || format == AV_PIX_FMT_NONE) return E_INVALIDARG;
    if (!m_sws || format != m_srcFormat || width != m_srcW || height != m_srcH || target.width != m_dstW ||
        target.height != m_dstH || colour != m_colour || (alpha != RowAlpha::kKeep) != m_bFolding) {
        HRESULT hr = Rebuild(format, width, height, colour, alpha != RowAlpha::kKeep, target);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = DirectlyWritable(target) ? Scale(frame, planes, strides, height, alpha, target)
                                          : ScaleViaScratch(frame, planes, strides, height, alpha, target);
    if (SUCCEEDED(hr)) ++m_nConversions;
    return hr;
}

HRESULT Scaler::Rebuild(AVPixelFormat format, int width, int height, const PictureColour& colour, bool alpha,
                        const BgraTarget& target) {
    m_srcFormat = AV_PIX_FMT_NONE;
    m_threads = BandThreads(std::max(width, target.width), std::max(height, target.height),
                            FastPath(format, width, height, target.width, target.height));
    // 8-bit pictures with alpha at their own size convert about as fast as they are
    // premultiplied: on one thread in slices, each premultiplied while its rows are in
    // the cache, rather than in bands followed by a pass of the premultiply alone.
    if (alpha && CheapWithAlpha(format, width, height, target.width, target.height)) m_threads = 1;
    m_bFolding = alpha;
    m_sws.reset(sws_alloc_context());
    if (!m_sws) return E_OUTOFMEMORY;
    SwsContext* sws = m_sws.get();
    bool set = av_opt_set_int(sws, "srcw", width, 0) >= 0 && av_opt_set_int(sws, "srch", height, 0) >= 0 &&
               av_opt_set_int(sws, "src_format", format, 0) >= 0 && av_opt_set_int(sws, "dstw", target.width, 0) >= 0 &&
               av_opt_set_int(sws, "dsth", target.height, 0) >= 0 &&
               av_opt_set_int(sws, "dst_format", AV_PIX_FMT_BGRA, 0) >= 0 &&
               av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
               av_opt_set_int(sws, "threads", m_threads, 0) >= 0;
    if (!set || sws_init_context(sws, nullptr, nullptr) < 0) {
        m_sws.reset();
        return MOX_E_MEDIA;
    }
    if (IsYuvFormat(format)) {
        // The picture's own matrix and range; the BGRA side is always full-range RGB.
        const int* coefficients = sws_getCoefficients(colour.matrix);
        const int full = colour.range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(m_sws.get(), coefficients, full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                 1 << 16);
    }
    if (!colour.fallback.empty())
        MOX_LOG(MoxLogLevel::kWarning, L"picture colour: %s; converted as %s %s",
                compat::FromUtf8(colour.fallback).c_str(), compat::FromUtf8(MatrixName(colour)).c_str(),
                compat::FromUtf8(RangeName(colour)).c_str());
    m_srcFormat = format;
    m_srcW = width;
    m_srcH = height;
    m_dstW = target.width;
    m_dstH = target.height;
    m_colour = colour;
    return S_OK;
}

bool Scaler::DirectlyWritable(const BgraTarget& target) {
    // The converter's vector code stores whole blocks of pixels: a row whose width is
    // not a multiple of the block, or a misaligned row, would see bytes past its end.
    auto address = reinterpret_cast<std::uintptr_t>(target.bits);
    return target.width % kBlockPixels == 0 && address % kAlign == 0 && target.stride % kAlign == 0;
}

void Scaler::Release() {
    m_sws.reset();
    m_srcFormat = AV_PIX_FMT_NONE;
    std::vector<std::uint8_t>().swap(m_scratch);
    std::vector<std::uint8_t>().swap(m_turned);
}

// Threads for a conversion of this size: one per band (see kPixelsPerBandThread), at
// most kMaxBandThreads and no more than the machine's cores.
int Scaler::BandThreads(int width, int height, bool fast) {
    const long pixels = static_cast<long>(width) * height;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const long band = fast ? kFastPixelsPerBandThread : kPixelsPerBandThread;
    return static_cast<int>(std::clamp<long>(pixels / band, 1, std::min(cores, kMaxBandThreads)));
}

// The converter's threads each take a band of the target's rows. The target's rows are
// handed over as a frame whose buffer is not owned (the caller's memory).
HRESULT Scaler::ScaleInBands(const AVFrame* frame, const BgraTarget& target) {
    FramePtr dst = NewFrame();
    if (!dst) return E_OUTOFMEMORY;
    dst->format = AV_PIX_FMT_BGRA;
    dst->width = target.width;
    dst->height = target.height;
    dst->data[0] = target.bits;
    dst->linesize[0] = target.stride;
    dst->buf[0] = av_buffer_create(
        target.bits, static_cast<std::size_t>(target.stride) * target.height, [](void*, std::uint8_t*) {}, nullptr, 0);
    if (!dst->buf[0]) return E_OUTOFMEMORY;
    int err = sws_scale_frame(m_sws.get(), dst.get(), frame);
    if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
    return err >= 0 ? S_OK : MOX_E_MEDIA;
}

HRESULT Scaler::Scale(const AVFrame* frame, const std::uint8_t* const planes[4], const int strides[4], int height,
                      RowAlpha alpha, const BgraTarget& target) {
    if (frame && m_threads > 1) {
        const HRESULT hr = ScaleInBands(frame, target);
        if (SUCCEEDED(hr)) ApplyRowAlpha(target.bits, target.stride, target.width, target.height, alpha);
        return hr;
    }
    if (alpha != RowAlpha::kKeep) return ScaleInSlices(planes, strides, height, alpha, target);
    std::uint8_t* dst[4] = {target.bits, nullptr, nullptr, nullptr};
    int dstStride[4] = {target.stride, 0, 0, 0};
    return sws_scale(m_sws.get(), planes, strides, 0, height, dst, dstStride) > 0 ? S_OK : MOX_E_MEDIA;
}

// The source goes to the converter a slice of rows at a time, and the alpha is applied
// to the rows each slice gives before the next: one pass over the target, not two.
HRESULT Scaler::ScaleInSlices(const std::uint8_t* const planes[4], const int strides[4], int height, RowAlpha alpha,
                              const BgraTarget& target) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(m_srcFormat);
    if (!d) return MOX_E_MEDIA;
    const bool palette = (d->flags & AV_PIX_FMT_FLAG_PAL) != 0;
    std::uint8_t* dst[4] = {target.bits, nullptr, nullptr, nullptr};
    int dstStride[4] = {target.stride, 0, 0, 0};
    int written = 0;
    for (int y = 0; y < height; y += kSliceRows) {
        const uint8_t* slice[4] = {};
        for (int p = 0; p < 4; ++p) {
            // Chroma planes hold fewer rows; a palette is not rows at all.
            const int shift = (p == 1 || p == 2) ? d->log2_chroma_h : 0;
            const bool rows = planes[p] && !(palette && p == 1);
            slice[p] = rows ? planes[p] + static_cast<std::ptrdiff_t>(y >> shift) * strides[p] : planes[p];
        }
        const int rows = sws_scale(m_sws.get(), slice, strides, y, std::min(kSliceRows, height - y), dst, dstStride);
        if (rows < 0) return MOX_E_MEDIA;
        const int start = std::min(written, target.height);
        ApplyRowAlpha(target.bits + static_cast<std::ptrdiff_t>(start) * target.stride, target.stride, target.width,
                      std::min(rows, target.height - start), alpha);
        written += rows;
    }
    return written == target.height ? S_OK : MOX_E_MEDIA;
}

HRESULT Scaler::ScaleViaScratch(const AVFrame* frame, const std::uint8_t* const planes[4], const int strides[4],
                                int height, RowAlpha alpha, const BgraTarget& target) {
    std::size_t rowBytes = (static_cast<std::size_t>(target.width) * 4 + kAlign - 1) / kAlign * kAlign + kAlign;
    m_scratch.resize(rowBytes * static_cast<std::size_t>(target.height) + kAlign);
    auto address = reinterpret_cast<std::uintptr_t>(m_scratch.data());
    std::uint8_t* rows = m_scratch.data() + (kAlign - address % kAlign) % kAlign;
    HRESULT hr = Scale(frame, planes, strides, height, alpha,
                       BgraTarget{rows, static_cast<std::int32_t>(rowBytes), target.width, target.height});
    if (FAILED(hr)) return hr;
    for (int y = 0; y < target.height; ++y)
        std::memcpy(target.bits + static_cast<std::size_t>(y) * target.stride, rows + rowBytes * y,
                    static_cast<std::size_t>(target.width) * 4);
    return S_OK;
}

}  // namespace moxrt::media
