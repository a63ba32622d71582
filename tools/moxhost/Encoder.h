// Encoding a rendered timeline through libavcodec and libavformat: YUV 4:2:0 pictures
// (converted from BGRA by the caller, see YuvRows.h) to H.264 and 16-bit stereo sound to
// AAC in an MP4 file, or, with alpha, 10-bit YUVA 4:4:4 pictures to ProRes 4444 and the
// sound as 16-bit PCM in a MOV file. The file is written under a temporary name and
// renamed when finished, so an interrupted export leaves no half file behind.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "YuvRows.h"
#include "mox/MoxTypes.h"

namespace moxhost {

struct EncoderSettings {
    std::int32_t width = 0, height = 0;
    MoxRational fps{25, 1};
    bool audio = true;
    bool alpha = false;  // ProRes 4444 + PCM in MOV, else H.264 + AAC in MP4
};

/// A picture in the encoder's format, made by MovieEncoder::NewPicture.
struct EncoderPicture;
struct EncoderPictureFree {
    void operator()(EncoderPicture* picture) const;
};
using EncoderPicturePtr = std::unique_ptr<EncoderPicture, EncoderPictureFree>;

class MovieEncoder {
public:
    MovieEncoder();
    ~MovieEncoder();  // an unfinished file is removed
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    /// Opens the encoders and the temporary output; false with the reason.
    bool Open(const std::string& path, const EncoderSettings& settings, std::string* error);
    /// The video encoder in use (libx264 when present, prores_ks with alpha).
    std::string VideoCodecName() const;
    /// What turns the rendered BGRA into this encoder's pictures.
    RowConverter Converter() const;
    /// A new picture of the encoder's size and format (null when memory is short).
    EncoderPicturePtr NewPicture() const;
    /// The planes to write a picture into, and the matrix the file names (MatrixForHeight);
    /// false when they cannot be made writable.
    bool PlanesOf(EncoderPicture& picture, YuvPlanes* planes) const;
    /// Encodes the next picture. The picture may be written again once this returns.
    bool WriteVideo(EncoderPicture& picture, std::string* error);
    /// Sound: interleaved stereo 16-bit samples at 44.1 kHz.
    bool WriteAudio(const std::uint8_t* samples, std::uint32_t bytes, std::string* error);
    /// Flushes the encoders, finishes the file and renames it into place.
    bool Finish(std::string* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace moxhost
