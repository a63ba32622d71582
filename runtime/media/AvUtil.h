// FFmpeg ownership and error handling for the media reader: unique_ptr owners with
// small deleters, and the one place where a libav return code becomes an HRESULT.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <cstdint>
#include <memory>
#include <string>
#include "compat/windows.h"

namespace moxrt::media {

struct FormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecCloser {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFree {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrFree {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct AvioFree {
    void operator()(AVIOContext* p) const {
        if (p) av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using AvioPtr = std::unique_ptr<AVIOContext, AvioFree>;

/// FFmpeg's message for an error code ("Invalid data found when processing input").
std::string AvErrorText(int err);

/// The HRESULT of a libav return: S_OK for >= 0; E_OUTOFMEMORY for ENOMEM;
/// HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES) when no descriptor is left (EMFILE,
/// ENFILE); HRESULT_FROM_WIN32-like codes for missing files; MOX_E_MEDIA for the rest.
/// When `what` is given and err < 0, `*message` receives "what: FFmpeg's message".
HRESULT AvResult(int err, const char* what = nullptr, std::string* message = nullptr);

/// New frame / packet, or null when out of memory.
inline FramePtr NewFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr NewPacket() { return PacketPtr(av_packet_alloc()); }

/// Whether a result says a resource of the process ran short (no descriptor, no memory):
/// a failure that may pass, so the same open or read may be tried again later.
inline bool IsResourceLimit(HRESULT hr) {
    return hr == E_OUTOFMEMORY || hr == HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
}

/// Time in 100-nanosecond units of a timestamp in time base tb.
inline std::int64_t To100ns(std::int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 10000000}); }
/// Timestamp in time base tb of a time in 100-nanosecond units.
inline std::int64_t From100ns(std::int64_t t, AVRational tb) { return av_rescale_q(t, AVRational{1, 10000000}, tb); }

}  // namespace moxrt::media
