// Container opening under the reader's input rules: "file" is the only protocol, and
// the demuxers that would follow names inside a file are not on the format whitelist.
#include "media/MediaInput.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include "compat/file.h"
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {

AVDictionary* InputOptions() {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", AllowedDemuxers().c_str(), 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    return options;
}

/// The format a local file's content alone (not its name) says it is, or null. Names
/// pick image2 for image extensions, and image2 is refused for its patterns.
/// *err: the failure to open the file, if any.
const AVInputFormat* FormatByContent(const std::string& url, int* err) {
    AVIOContext* pb = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    *err = avio_open2(&pb, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (*err < 0) return nullptr;
    const AVInputFormat* fmt = nullptr;
    int probed = av_probe_input_buffer2(pb, &fmt, "", nullptr, 0, 1 << 20);
    avio_closep(&pb);
    return probed >= 0 ? fmt : nullptr;
}

/// Why the file at path cannot be read as media before FFmpeg opens it, or empty: only
/// regular files are opened (a FIFO or a device would block or never end).
std::string NotARegularFile(const std::string& path) {
    // Through the file-kind call that takes the path as UTF-8 on every system (the narrow
    // stat reads it in the ANSI code page on Windows).
    using compat::FileKind;
    FileKind kind = FileKind::kFile;
    if (compat::ReadableKind(path, &kind) != 0) return {};  // FFmpeg reports the missing or unreadable file
    switch (kind) {
        case FileKind::kFile: return {};
        case FileKind::kFolder: return "not a regular file but a folder";
        case FileKind::kFifo: return "not a regular file but a FIFO";
        case FileKind::kSocket: return "not a regular file but a socket";
        case FileKind::kCharDevice: return "not a regular file but a character device";
        case FileKind::kBlockDevice: return "not a regular file but a block device";
        case FileKind::kOther: break;
    }
    return "not a regular file but a special file";
}

}  // namespace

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

MediaInput::~MediaInput() { Close(); }

void MediaInput::Close() {
    m_fmt.reset();  // closes the demuxer before the I/O it reads from
    m_avio.reset();
    m_memory.reset();
}

HRESULT MediaInput::OpenStream(const MediaSource& source, int index, bool probe, AVStream** stream,
                               std::string* message, AVCodecID known) {
    m_bNoCodecProbe = known != AV_CODEC_ID_NONE && !probe;
    HRESULT hr = Open(source, probe, message);
    const bool named = SUCCEEDED(hr) && index >= 0 && static_cast<unsigned>(index) < m_fmt->nb_streams &&
                       m_fmt->streams[index]->codecpar->codec_id == known;
    if (m_bNoCodecProbe && SUCCEEDED(hr) && !named) {
        m_bNoCodecProbe = false;  // the container does not name it: its packets say what it is
        hr = Open(source, probe, message);
    }
    m_bNoCodecProbe = false;
    if (FAILED(hr)) return hr;
    AVFormatContext* fmt = m_fmt.get();
    if (index < 0 || static_cast<unsigned>(index) >= fmt->nb_streams) {
        if (message) *message = "no stream " + std::to_string(index);
        return E_INVALIDARG;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    *stream = fmt->streams[index];
    return S_OK;
}

HRESULT MediaInput::Open(const MediaSource& source, bool probe, std::string* message) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);  // failures reach the host as error texts, not as console noise
        return true;
    }();
    (void)quiet;
    Close();
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) return E_OUTOFMEMORY;
    std::string url;
    if (source.bytes) {
        m_memory = std::make_unique<MemoryReader>();
        m_memory->bytes = source.bytes;
        constexpr int kBufferSize = 32768;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
        m_avio.reset(buffer ? avio_alloc_context(buffer, kBufferSize, 0, m_memory.get(), &MemoryReader::Read, nullptr,
                                                 &MemoryReader::Seek)
                            : nullptr);
        if (!m_avio) {
            av_free(buffer);
            avformat_free_context(fmt);
            return E_OUTOFMEMORY;
        }
        fmt->pb = m_avio.get();
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        std::string why = NotARegularFile(source.path);
        if (!why.empty()) {
            avformat_free_context(fmt);
            if (message) *message = why;
            return MOX_E_MEDIA;
        }
        url = "file:" + source.path;  // the path is a file name, never a protocol prefix
    }
    int err = OpenDemuxer(&fmt, url, nullptr);
    if (err == AVERROR(EINVAL) && !source.bytes) return OpenByContent(url, message);  // a refused demuxer was chosen
    if (err < 0) return AvResult(err, "cannot open", message);
    return Probe(fmt, probe, message);
}

int MediaInput::OpenDemuxer(AVFormatContext** fmt, const std::string& url, const AVInputFormat* format) const {
    AVDictionary* options = InputOptions();
    if (m_bNoCodecProbe) av_dict_set(&options, "max_probe_packets", "0", 0);
    int err = avformat_open_input(fmt, url.c_str(), format, &options);  // frees *fmt on failure
    av_dict_free(&options);
    return err;
}

HRESULT MediaInput::OpenByContent(const std::string& url, std::string* message) {
    // The name chose a refused demuxer; the content may still be an allowed format (an
    // image named .jpg is a JPEG, not an image2 pattern).
    int err = 0;
    const AVInputFormat* format = FormatByContent(url, &err);
    if (err < 0) return AvResult(err, "cannot open", message);
    if (!format) {
        if (message) *message = "not a readable image or media file";
        return MOX_E_MEDIA;
    }
    if (IsRefusedDemuxer(format->name)) {
        if (message) *message = std::string("refused format ") + format->name + ": the file names other files or URLs";
        return E_ACCESSDENIED;
    }
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) return E_OUTOFMEMORY;
    err = OpenDemuxer(&fmt, url, format);
    if (err < 0) return AvResult(err, "cannot open", message);
    return Probe(fmt, true, message);
}

HRESULT MediaInput::Probe(AVFormatContext* fmt, bool probe, std::string* message) {
    m_fmt.reset(fmt);
    int err = 0;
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
