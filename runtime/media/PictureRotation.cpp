// Rotations that live in the pictures (a JPEG's EXIF orientation, an H.264 display-
// orientation message become the decoded frame's display matrix): describing such a
// stream upright takes decoding its first picture once.
#include "media/FileProbe.h"
#include "media/StreamDecoder.h"

namespace moxrt::media {

bool RotationInPictures(const FileDesc& file, const StreamDesc& d) {
    if (d.rotation != 0) return false;
    return file.fileType == FileType::kStillImage || d.codecId == AV_CODEC_ID_H264 || d.codecId == AV_CODEC_ID_HEVC;
}

void ReadPictureRotation(const MediaSource& source, const PictureSettings& settings, StreamDesc* d) {
    StreamDecoder decoder;
    FramePtr frame = NewFrame();
    if (!frame || FAILED(decoder.Open(source, d->index, nullptr, nullptr, nullptr))) return;
    if (decoder.Receive(frame.get()) != S_OK) return;  // an unreadable stream keeps the container's facts
    SetRotation(d, FrameRotation(frame.get()), settings);
}

}  // namespace moxrt::media
