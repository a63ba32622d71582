// A picture's colour description as the converter uses it: matrix, range, primaries and
// transfer, read from the frame (or the stream's parameters) with one rule for what the
// stream leaves unsaid.
#pragma once
#include <string>
#include "media/AvUtil.h"

namespace moxrt::media {

struct PictureColour {
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;         ///< YUV to RGB matrix (AVCOL_SPC_RGB for RGB pictures)
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;        ///< limited (MPEG) or full (JPEG)
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;  ///< as the stream says
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;  ///< as the stream says
    std::string fallback;  ///< why a stated value was replaced ("" when the stream was followed or silent)

    bool operator==(const PictureColour& o) const {
        return matrix == o.matrix && range == o.range && primaries == o.primaries && transfer == o.transfer;
    }
    bool operator!=(const PictureColour& o) const { return !(*this == o); }
    /// Whether the transfer is a high-dynamic-range one (PQ or HLG).
    bool IsHdr() const { return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67; }
};

/// The colour of a picture of this format and height from what its stream states.
/// What the stream leaves unsaid, and what it states but cannot be (a value outside
/// FFmpeg's tables, a matrix swscale has no coefficients for, an RGB matrix on a YUV
/// picture, limited range on a yuvj format), is decided here and only here:
///  - matrix: BT.2020 NCL when the primaries are BT.2020, else BT.709 above 576 lines,
///    else BT.601 (SMPTE 170M), as players guess; BT.2020 CL is converted as NCL;
///  - range: full for the yuvj formats and RGB pictures, else limited.
/// Primaries and transfer are passed on as stated (unknown values become unspecified).
PictureColour ResolveColour(int matrix, int range, int primaries, int transfer, AVPixelFormat format, int height);
/// The colour of a decoded picture, from its own fields.
PictureColour ColourOf(const AVFrame* frame);
/// The colour a stream's pictures will have, from its parameters.
PictureColour ColourOf(const AVCodecParameters* params);

/// Whether pictures of this format are YUV (need a matrix and a range to become RGB).
bool IsYuvFormat(AVPixelFormat format);
/// FFmpeg's short names ("bt709", "tv", "smpte2084" ...), "unknown" when the stream does not say.
std::string MatrixName(const PictureColour& c);
std::string RangeName(const PictureColour& c);
std::string PrimariesName(const PictureColour& c);
std::string TransferName(const PictureColour& c);

}  // namespace moxrt::media
