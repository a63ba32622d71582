// PNG encoding with libavcodec and the write-then-rename of every output file.
#include "Png.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "StraightAlpha.h"
#include "compat/file.h"
#include "compat/system.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace moxhost {
namespace {

// Encodes a BGRA picture as PNG in memory and puts the bytes on disk in one step. WritePng has
// FillRgba turn the pixels into an RGBA frame, passes it through the encoder and hands the packet
// to WriteFileAtomically, which clears out dead processes' parts, writes under TemporaryName and
// renames. The three small structs own the libav objects, so every early return frees them.
struct CodecContext {
    AVCodecContext* p = nullptr;
    ~CodecContext() { avcodec_free_context(&p); }
};
struct Frame {
    AVFrame* p = av_frame_alloc();
    ~Frame() { av_frame_free(&p); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

// The png encoder takes RGBA; the component's pictures are BGRA, premultiplied.
bool FillRgba(AVFrame* frame, const std::vector<std::uint8_t>& bgra, std::int32_t width, std::int32_t height,
              PngAlpha alpha) {
    // av_frame_get_buffer sizes the planes from format, width and height, so these are set first.
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    const bool straight = alpha == PngAlpha::kStraight;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bgra.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        // The frame's rows may be padded for alignment, so the output steps by linesize while the
        // packed input steps by width x 4.
        std::uint8_t* out = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        if (straight) StraightenRow(row, width, out);  // in place below: B and R change places
        const std::uint8_t* in = straight ? out : row;
        for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            // All four bytes are read before any is written, because in and out are the same pixel
            // when the row was straightened.
            const std::uint8_t b = in[0], g = in[1], r = in[2], a = in[3];
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = straight ? a : 255;
        }
    }
    return true;
}

}  // namespace

namespace {

constexpr const char kPartMark[] = ".part-";
#ifdef _WIN32
constexpr const char kSeparators[] = "/\\";
#else
constexpr const char kSeparators[] = "/";
#endif

/// The process id of a part name "<name>.part-<pid>", or 0 when entry is none of them.
unsigned long PartOwner(const std::string& entry, const std::string& name) {
    const std::string prefix = name + kPartMark;
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string digits = entry.substr(prefix.size());
    // Nine digits at most keep std::stoul in range even where unsigned long has 32 bits. A leading
    // zero is refused, so 0 can only mean "no part": for out.png, "out.png.part-4312" gives 4312
    // and "out.png.part-012" gives 0.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') return 0;
    return std::stoul(digits);
}

}  // namespace

std::string TemporaryName(const std::string& path) {
    return path + kPartMark + std::to_string(compat::CurrentProcessId());
}

// Another process's part is removed only when that process is gone: a live export
// into the same output keeps its file. (A reused id keeps a dead part: the safe side.)
void RemoveStaleParts(const std::string& path) {
    const std::size_t slash = path.find_last_of(kSeparators);
    // "a/out.png" gives "a", "/out.png" keeps its slash and gives "/", and a bare "out.png" gives
    // ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return;
    for (const std::string& entry : compat::FolderEntries(folder)) {
        const unsigned long owner = PartOwner(entry, name);
        if (owner > 0 && owner != compat::CurrentProcessId() && compat::ProcessIsGone(owner))
            compat::RemoveFile(folder + "/" + entry);
    }
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    RemoveStaleParts(path);
    // The part lies in the same folder as path, so the rename doesn't have to cross file systems.
    const std::string temporary = TemporaryName(path);
    std::FILE* file = compat::OpenFile(temporary, "wb");
    if (!file) return *error = "cannot write " + path + ": " + std::strerror(errno), false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write; buffered bytes may reach the disk only here, so a full disk
    // can first show as a failed close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || compat::RenameFile(temporary, path) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        compat::RemoveFile(temporary);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& bgra, std::int32_t width, std::int32_t height,
              std::string* error, PngAlpha alpha) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    CodecContext context;
    Frame frame;
    Packet packet;
    if (!codec || !(context.p = avcodec_alloc_context3(codec)) || !frame.p || !packet.p)
        return *error = "no png encoder", false;
    context.p->width = width;
    context.p->height = height;
    context.p->pix_fmt = AV_PIX_FMT_RGBA;
    // libavcodec expects a time base from the caller of a video encoder, though a single picture
    // has no timing.
    context.p->time_base = AVRational{1, 25};
    // The order matters: the size is checked before FillRgba reads bgra (1920 x 1080 needs 8294400
    // bytes), and the encoder is opened before it gets the frame.
    if (bgra.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 ||
        avcodec_open2(context.p, codec, nullptr) < 0 || !FillRgba(frame.p, bgra, width, height, alpha) ||
        avcodec_send_frame(context.p, frame.p) < 0 || avcodec_receive_packet(context.p, packet.p) < 0)
        return *error = "cannot encode " + path, false;
    return WriteFileAtomically(path, std::vector<std::uint8_t>(packet.p->data, packet.p->data + packet.p->size), error);
}

}  // namespace moxhost
