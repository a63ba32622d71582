// Start timecode: tags by precedence (the container's, then a timecode track's, then
// any stream's), and the GOP header of MPEG video as the last resort.
#include "media/Timecode.h"
#include <cstdio>

namespace moxrt::media {
namespace {

constexpr int kMaxGopPackets = 16;  // the first GOP header sits in the first packets

std::string Format(int h, int m, int s, int f, bool drop) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", h, m, s, drop ? ';' : ':', f);
    return text;
}

std::string TagOf(const AVDictionary* tags) {
    const AVDictionaryEntry* e = av_dict_get(tags, "timecode", nullptr, 0);  // any case
    return e && e->value ? NormaliseTimecode(e->value) : std::string();
}

bool IsMpegVideo(const AVStream* st) {
    return st->codecpar->codec_id == AV_CODEC_ID_MPEG1VIDEO || st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO;
}

std::string FirstGopTimecode(const MediaSource& source, int index) {
    MediaInput input;
    if (FAILED(input.Open(source, false, nullptr))) return {};
    AVFormatContext* fmt = input.Get();
    if (index >= static_cast<int>(fmt->nb_streams)) return {};
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    PacketPtr packet = NewPacket();
    for (int n = 0; packet && n < kMaxGopPackets && av_read_frame(fmt, packet.get()) >= 0;) {
        std::string tc = packet->stream_index == index
                             ? GopTimecode(packet->data, static_cast<std::size_t>(packet->size))
                             : "";
        if (packet->stream_index == index) ++n;
        av_packet_unref(packet.get());
        if (!tc.empty()) return tc;
    }
    return {};
}

}  // namespace

std::string NormaliseTimecode(const std::string& text) {
    int h = 0, m = 0, s = 0, f = 0, used = 0;
    char sep = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c%3d%n", &h, &m, &s, &sep, &f, &used) != 5) return {};
    if (static_cast<std::size_t>(used) != text.size()) return {};
    bool drop = sep == ';' || sep == '.' || sep == ',';
    if ((!drop && sep != ':') || h < 0 || m < 0 || m > 59 || s < 0 || s > 59 || f < 0 || f > 999) return {};
    return Format(h, m, s, f, drop);
}

std::string GopTimecode(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; data && i + 8 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB8) continue;
        std::uint32_t b = (std::uint32_t{data[i + 4]} << 24) | (std::uint32_t{data[i + 5]} << 16) |
                          (std::uint32_t{data[i + 6]} << 8) | data[i + 7];
        // drop_frame(1) hours(5) minutes(6) marker(1) seconds(6) pictures(6)
        // Each field is masked to at most 6 bits, so every one fits an int.
        auto field = [b](int shift, std::uint32_t mask) { return static_cast<int>((b >> shift) & mask); };
        const int m = field(20, 63), s = field(13, 63);
        if (!((b >> 19) & 1) || m > 59 || s > 59) continue;  // no marker bit: not a GOP header
        return Format(field(26, 31), m, s, field(7, 63), (b >> 31) != 0);
    }
    return {};
}

std::string StartTimecode(const MediaSource& source, AVFormatContext* fmt) {
    if (!fmt) return {};
    std::string tc = TagOf(fmt->metadata);
    for (int pass = 0; pass < 2 && tc.empty(); ++pass)  // timecode tracks first, then the rest
        for (unsigned i = 0; i < fmt->nb_streams && tc.empty(); ++i) {
            const AVStream* st = fmt->streams[i];
            bool track = st->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd');
            if (track == (pass == 0)) tc = TagOf(st->metadata);
        }
    for (unsigned i = 0; i < fmt->nb_streams && tc.empty(); ++i)
        if (IsMpegVideo(fmt->streams[i])) tc = FirstGopTimecode(source, static_cast<int>(i));
    return tc;
}

}  // namespace moxrt::media
