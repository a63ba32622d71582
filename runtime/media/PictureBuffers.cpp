// get_buffer2 over the picture pool.
#include "media/PictureBuffers.h"
#include <cstdint>
#include "cache/PictureCache.h"
#include "cache/PicturePool.h"
extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace moxrt::media {
namespace {
constexpr std::size_t kAlign = 64;                 // of every plane's start (FFmpeg's largest SIMD alignment)
constexpr std::size_t kPadding = 16 + kAlign - 1;  // after every plane, as FFmpeg's own pool adds
constexpr std::size_t kPage = 4096;
constexpr unsigned kUnhandled = AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM;

std::size_t Up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

struct Layout {
    int linesize[4] = {};
    std::size_t offset[4] = {};
    std::size_t block = 0;  // 0: not for the pool
};

bool Handles(const AVCodecContext* c, int format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return c->codec && (c->codec->capabilities & AV_CODEC_CAP_DR1) && !c->hw_frames_ctx && !c->hwaccel &&
           c->codec_type == AVMEDIA_TYPE_VIDEO && format == c->pix_fmt && desc && !(desc->flags & kUnhandled);
}

// FFmpeg's default layout: the codec's aligned dimensions, the narrowest width at or past
// them whose every line size is a multiple of the codec's line alignment, each plane's
// rows from there; every plane on a 64-byte boundary with the default's padding after it.
Layout LayOut(AVCodecContext* c, int format, int width, int height) {
    Layout out;
    if (width <= 0 || height <= 0 || !Handles(c, format)) return out;
    const auto fmt = static_cast<AVPixelFormat>(format);
    int w = width, h = height;
    int strideAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(c, &w, &h, strideAlign);
    for (bool unaligned = true; unaligned;) {
        if (av_image_fill_linesizes(out.linesize, fmt, w) < 0 || w <= 0) return Layout{};
        w += w & ~(w - 1);
        unaligned = false;
        for (int i = 0; i < 4; ++i) unaligned |= strideAlign[i] > 0 && out.linesize[i] % strideAlign[i] != 0;
    }
    const ptrdiff_t lines[4] = {out.linesize[0], out.linesize[1], out.linesize[2], out.linesize[3]};
    std::size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, fmt, h, lines) < 0) return Layout{};
    std::size_t at = 0;
    for (int i = 0; i < 4 && sizes[i]; ++i) {
        out.offset[i] = at;
        at = Up(at + sizes[i] + kPadding, kAlign);
    }
    out.block = at > 0 ? Up(at, kPage) : 0;
    return out;
}

void GiveBack(void* opaque, std::uint8_t* data) {
    cache::PicturePool::Process().Give(data, reinterpret_cast<std::uintptr_t>(opaque));
}

// A block for a picture being decoded. When the system has no memory left, the cached
// pictures go first (their blocks may serve at once), then the idle blocks: the picture
// asked for fails only when even that leaves no room.
std::uint8_t* TakeBlock(std::size_t size) {
    cache::PicturePool& pool = cache::PicturePool::Process();
    if (std::uint8_t* block = pool.Take(size)) return block;
    cache::PictureCache::Process().Clear();
    if (std::uint8_t* block = pool.Take(size)) return block;
    pool.Trim(0);
    return pool.Take(size);
}

int GetBuffer(AVCodecContext* c, AVFrame* frame, int flags) {
    const Layout layout = LayOut(c, frame->format, frame->width, frame->height);
    if (!layout.block) return avcodec_default_get_buffer2(c, frame, flags);
    std::uint8_t* block = TakeBlock(layout.block);
    if (!block) return AVERROR(ENOMEM);
    frame->buf[0] = av_buffer_create(block, layout.block, GiveBack,
                                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(layout.block)), 0);
    if (!frame->buf[0]) {
        cache::PicturePool::Process().Give(block, layout.block);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        const bool plane = i < 4 && layout.linesize[i] > 0 && (i == 0 || layout.offset[i] > 0);
        frame->data[i] = plane ? block + layout.offset[i] : nullptr;
        frame->linesize[i] = plane ? layout.linesize[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

}  // namespace

void UsePicturePool(AVCodecContext* codec) {
    if (cache::PictureCache::Process().Statistics().capacity == 0) return;
    codec->get_buffer2 = GetBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    // The pool may be called from any thread. Without saying so, a frame-threaded decoder
    // of this FFmpeg asks its main thread for every picture and holds back the pictures
    // its threads let go until that thread runs again.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    codec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

}  // namespace moxrt::media
