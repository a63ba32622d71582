// A file's start timecode: the `timecode` tag a container or one of its streams carries
// (QuickTime/MP4 tmcd tracks, MXF, Matroska, ...), else the first GOP header of an
// MPEG-1/2 video stream.
#pragma once
#include <string>
#include "media/MediaInput.h"

namespace moxrt::preview {

/// "HH:MM:SS:FF", with ';' before the frames for drop-frame, or empty for text that is
/// no timecode. Accepts ':' or ';' / '.' / ',' (drop-frame) before the frames.
std::string NormaliseTimecode(const std::string& text);

/// The timecode of an MPEG-1/2 GOP header found in data (after its 00 00 01 B8 start
/// code), or empty.
std::string GopTimecode(const std::uint8_t* data, std::size_t size);

/// The start timecode of the opened container fmt (the tags first); for MPEG-1/2 video
/// without a tag, source is opened once more under the reader's rules to read the first
/// GOP header. Empty when the file has none.
std::string StartTimecode(const media::MediaSource& source, AVFormatContext* fmt);

}  // namespace moxrt::preview
