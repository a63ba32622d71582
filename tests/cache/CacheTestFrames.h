// Small frames for the cache tests: each carries the time it was made for in its pixels,
// so a test can tell which picture the cache handed out.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "cache/PictureCache.h"
extern "C" {
#include <libavutil/frame.h>
}

namespace cachetest {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

inline constexpr int kWidth = 64, kHeight = 16;

/// A gray frame whose first eight bytes hold `time`.
inline Frame MakeFrame(std::int64_t time) {
    Frame f(av_frame_alloc());
    f->format = 8;  // AV_PIX_FMT_GRAY8
    f->width = kWidth;
    f->height = kHeight;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    for (int i = 0; i < 8; ++i) f->data[0][i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(time) >> (8 * i));
    return f;
}

inline std::int64_t TimeOf(const AVFrame* f) {
    std::uint64_t t = 0;
    for (int i = 0; i < 8; ++i) t |= static_cast<std::uint64_t>(f->data[0][i]) << (8 * i);
    return static_cast<std::int64_t>(t);
}

/// Frames for the given times, and the run that points at them.
struct DecodedRun {
    std::vector<Frame> frames;
    std::vector<moxrt::cache::RunPicture> pictures;
    explicit DecodedRun(const std::vector<std::int64_t>& times) {
        for (std::int64_t t : times) {
            frames.push_back(MakeFrame(t));
            pictures.push_back({frames.back().get(), t});
        }
    }
};

inline std::uint64_t OneFrameBytes() { return moxrt::cache::PictureCache::PictureBytes(MakeFrame(0).get()); }

}  // namespace cachetest
