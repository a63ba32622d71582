// Opening a container for one demux context: a local file (file protocol only) or an
// in-memory byte buffer (fuzzing, tests), with demuxers that follow other files or URLs
// (playlists, concat lists, manifests, scripts) refused, and anything that is not a
// regular file (FIFOs, devices) refused before FFmpeg sees it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "media/AvUtil.h"

namespace moxrt::media {

/// Where a container's bytes come from; copied freely (the bytes are shared).
struct MediaSource {
    std::string path;                                        ///< UTF-8 local path, or empty
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  ///< in-memory container
};

/// One opened container with its own I/O; streams each own one of these.
class MediaInput {
public:
    MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;
    ~MediaInput();

    /// Opens the container; with probe, also reads ahead until every stream's codec
    /// parameters are known (without, a stream's parameters come from the reader's probe).
    /// On failure *message says why.
    HRESULT Open(const MediaSource& source, bool probe, std::string* message);
    /// Open, then keeps stream `index` alone (every other stream discarded) and returns
    /// it through `stream`; E_INVALIDARG when the container has no such stream.
    /// `known`: the codec the reader's probe found for the stream (AV_CODEC_ID_NONE when
    /// not known): when the container names it too, the demuxer does not probe the
    /// stream's packets again (a WAV file's PCM is otherwise probed for S/PDIF data after
    /// every seek of a new demuxer: 220 ms for 40 packets of sound, against 0.4 ms).
    HRESULT OpenStream(const MediaSource& source, int index, bool probe, AVStream** stream, std::string* message,
                       AVCodecID known = AV_CODEC_ID_NONE);
    AVFormatContext* Get() const { return m_fmt.get(); }
    /// Closes the container and its file.
    void Close();

private:
    struct MemoryReader;
    int OpenDemuxer(AVFormatContext** fmt, const std::string& url, const AVInputFormat* format) const;
    bool m_bNoCodecProbe = false;  // the next open leaves the packets' codecs unprobed
    HRESULT OpenByContent(const std::string& url, std::string* message);
    HRESULT Probe(AVFormatContext* fmt, bool probe, std::string* message);
    std::unique_ptr<MemoryReader> m_memory;  // read by m_avio; outlives it
    AvioPtr m_avio;
    FormatPtr m_fmt;
};

/// The demuxers a reader accepts, comma-separated: those FFmpeg offers that are on the
/// allow-list of demuxers reading only the file they are given.
const std::string& AllowedDemuxers();
/// Whether a demuxer of this name (FFmpeg's, possibly "a,b,c") is refused.
bool IsRefusedDemuxer(const char* name);

}  // namespace moxrt::media
