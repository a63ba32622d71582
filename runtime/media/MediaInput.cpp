// Container opening under the reader's input rules: "file" is the only protocol, and
// the demuxers that would follow names inside a file are not on the format whitelist.
#include "media/MediaInput.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {

// Demuxers that read names of other files or URLs out of their input (playlists,
// concat lists, manifests, script hosts) or that open numbered file patterns. Image
// files still open through the content-probed "*_pipe" demuxers.
const char* const kRefusedDemuxers[] = {
    "concat", "hls", "applehttp", "dash", "imf", "image2", "avisynth", "vapoursynth",
    "sdp", "rtsp", "rtp", "sap", "dvdvideo", "webm_dash_manifest", "ffmetadata",
};

AVDictionary* InputOptions() {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", AllowedDemuxers().c_str(), 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    return options;
}

/// The name of the refused demuxer a local file would need, or empty.
std::string RefusedFormatOf(const std::string& url) {
    AVIOContext* pb = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int err = avio_open2(&pb, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (err < 0) return {};
    const AVInputFormat* fmt = nullptr;
    err = av_probe_input_buffer2(pb, &fmt, url.c_str(), nullptr, 0, 1 << 16);
    avio_closep(&pb);
    return err >= 0 && fmt && IsRefusedDemuxer(fmt->name) ? fmt->name : std::string();
}

}  // namespace

bool IsRefusedDemuxer(const char* name) {
    return std::any_of(std::begin(kRefusedDemuxers), std::end(kRefusedDemuxers),
                       [name](const char* refused) { return std::strcmp(name, refused) == 0; });
}

const std::string& AllowedDemuxers() {
    static const std::string list = [] {
        std::string names;
        void* it = nullptr;
        while (const AVInputFormat* fmt = av_demuxer_iterate(&it)) {
            // A demuxer may carry several comma-separated names; any refused one refuses it.
            std::string all = fmt->name;
            bool refused = false;
            for (std::size_t pos = 0; pos <= all.size();) {
                std::size_t end = std::min(all.find(',', pos), all.size());
                refused |= IsRefusedDemuxer(all.substr(pos, end - pos).c_str());
                pos = end + 1;
            }
            if (refused) continue;
            if (!names.empty()) names += ',';
            names += all;
        }
        return names;
    }();
    return list;
}

/// Serves an in-memory container to a custom AVIOContext.
struct MediaInput::MemoryReader {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::int64_t pos = 0;

    static int Read(void* opaque, std::uint8_t* buf, int size) {
        auto* self = static_cast<MemoryReader*>(opaque);
        std::int64_t left = static_cast<std::int64_t>(self->bytes->size()) - self->pos;
        if (left <= 0) return AVERROR_EOF;
        int n = static_cast<int>(std::min<std::int64_t>(left, size));
        std::memcpy(buf, self->bytes->data() + self->pos, static_cast<std::size_t>(n));
        self->pos += n;
        return n;
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<MemoryReader*>(opaque);
        auto size = static_cast<std::int64_t>(self->bytes->size());
        if (whence & AVSEEK_SIZE) return size;
        std::int64_t base = (whence & 3) == SEEK_CUR ? self->pos : (whence & 3) == SEEK_END ? size : 0;
        std::int64_t target = base + offset;
        if (target < 0 || target > size) return AVERROR(EINVAL);
        self->pos = target;
        return target;
    }
};

MediaInput::MediaInput() = default;

MediaInput::~MediaInput() {
    m_fmt.reset();  // closes the demuxer before the I/O it reads from
    m_avio.reset();
}

HRESULT MediaInput::Open(const MediaSource& source, bool probe, std::string* message) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);  // failures reach the host as error texts, not as console noise
        return true;
    }();
    (void)quiet;
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) return E_OUTOFMEMORY;
    std::string url;
    if (source.bytes) {
        m_memory = std::make_unique<MemoryReader>();
        m_memory->bytes = source.bytes;
        constexpr int kBufferSize = 32768;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
        m_avio.reset(buffer ? avio_alloc_context(buffer, kBufferSize, 0, m_memory.get(), &MemoryReader::Read,
                                                 nullptr, &MemoryReader::Seek)
                            : nullptr);
        if (!m_avio) {
            av_free(buffer);
            avformat_free_context(fmt);
            return E_OUTOFMEMORY;
        }
        fmt->pb = m_avio.get();
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        url = "file:" + source.path;  // the path is a file name, never a protocol prefix
    }
    AVDictionary* options = InputOptions();
    int err = avformat_open_input(&fmt, url.c_str(), nullptr, &options);  // frees fmt on failure
    av_dict_free(&options);
    if (err < 0) {
        std::string refused = err == AVERROR(EINVAL) && !source.bytes ? RefusedFormatOf(url) : std::string();
        if (refused.empty()) return AvResult(err, "cannot open", message);
        if (message) *message = "refused format " + refused + ": the file names other files or URLs";
        return E_ACCESSDENIED;
    }
    m_fmt.reset(fmt);
    if (probe || fmt->nb_streams == 0 || (fmt->ctx_flags & AVFMTCTX_NOHEADER)) {
        err = avformat_find_stream_info(fmt, nullptr);
        if (err < 0) return AvResult(err, "cannot read the streams", message);
    }
    if (fmt->nb_streams == 0) {
        if (message) *message = "no streams in the file";
        return MOX_E_MEDIA;
    }
    return S_OK;
}

}  // namespace moxrt::media
