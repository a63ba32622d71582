// Decoders' picture memory from the process's picture pool (cache/PicturePool.h): a
// get_buffer2 that lays a picture out exactly as FFmpeg's default allocator does (the
// codec's dimension alignment, the line alignment, the padding after each plane), in one
// block per picture, and gives anything it does not handle (hardware frames, palettes,
// decoders that allocate themselves) to the default. And a stream's wish for a reserve of
// pictures faulted in ahead of need, which the platform's workers fill in parallel.
#pragma once
#include <cstddef>
#include "media/AvUtil.h"

namespace moxrt::media {

/// Makes the decoder (before avcodec_open2) take its pictures from the pool; nothing
/// changes when the picture cache is off (its bound 0 leaves the pool no room).
void UsePicturePool(AVCodecContext* codec);

/// The pool block one picture of the decoder's current format and size takes, or 0 when
/// the pool would not serve it.
std::size_t PictureBlockSize(const AVCodecContext* codec);

/// One reader's wish for pictures ready in the pool. Ask sets it (blocks of one size) and
/// starts filling on the platform's workers when fewer are idle; it is taken back when
/// the reserve goes or asks for another size.
class PictureReserve {
public:
    PictureReserve() = default;
    ~PictureReserve();
    PictureReserve(const PictureReserve&) = delete;
    PictureReserve& operator=(const PictureReserve&) = delete;

    void Ask(std::size_t size, std::size_t count);

private:
    std::size_t m_size = 0, m_count = 0;
};

}  // namespace moxrt::media
