// Whether a stream's pictures carry alpha, and what the converter does with it. One rule
// for every reader path (files, stills, timelapse folders, animated WebP): a stream whose
// pictures carry alpha gives premultiplied BGRA with the image's blend flag set; a stream
// without alpha gives the conversion as it always was, blend flag 0.
#pragma once
#include <cstdint>
#include "media/AvUtil.h"
#include "pixel/Premultiply.h"

namespace moxrt::media {

/// What a stream's alpha is, as its format defines it.
enum class StreamAlpha : std::uint8_t {
    kNone,           ///< opaque pictures
    kStraight,       ///< alpha beside unassociated colour (PNG, ProRes 4444, QuickTime RLE, GIF, VP9, FFV1, WebP)
    kPremultiplied,  ///< colour already multiplied by alpha (OpenEXR's associated alpha)
};

/// Whether pictures of this format hold an alpha channel (an alpha plane or packed
/// alpha: yuva*, gbrap*, rgba/bgra/argb/abgr, ya8/ya16, ...). A palette format is
/// decided by its palette (PictureHasAlpha).
bool FormatHasAlpha(AVPixelFormat format);
/// Whether a decoded picture carries alpha: its format does, or its palette has an entry
/// that is not opaque (a PNG's tRNS chunk, a GIF's transparent index).
bool PictureHasAlpha(const AVFrame* picture);
/// The alpha of a stream of this codec whose pictures carry alpha (`carries`).
StreamAlpha AlphaOfCodec(AVCodecID codec, bool carries);

/// What the converter does to the rows of `picture` for a stream of this alpha: for a
/// stream with alpha, premultiply (or limit, for premultiplied sources); for a stream
/// said opaque whose picture carries alpha anyway, the picture over opaque black; else
/// nothing.
RowAlpha RowAlphaFor(const AVFrame* picture, StreamAlpha stream);

}  // namespace moxrt::media
