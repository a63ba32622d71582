// The demuxers a reader may use: an allow-list of those that read only the file they are
// given. Everything else is refused, including demuxers FFmpeg adds later.
//
// Audit of FFmpeg 5.1's demuxers, refused (not listed below) because they open other
// files or URLs: concat (file lists), hls/applehttp and dash (playlists and manifests of
// segments), imf (compositions naming asset files), image2 (numbered patterns, globs),
// vobsub (opens the .sub beside the .idx), mlv (opens the .M00, .M01 ... chunks beside
// the file), sdp, rtp, rtsp and sap (network sessions), webm_dash_manifest (a manifest),
// avisynth and vapoursynth (scripts), ffmetadata and sbg (texts, not media), data (raw
// bytes), and the capture devices.
// mov stays listed: its only way to other files, external data references, is kept off
// (enable_drefs=0 in every open). Image files open through the per-format "_pipe"
// demuxers, which read exactly the one file.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include "media/MediaInput.h"

namespace moxrt::media {
namespace {

// clang-format off
const char* const kAllowedDemuxers[] = {
    // containers
    "mov", "matroska", "avi", "mpegts", "mpegtsraw", "mpeg", "mxf", "flv", "live_flv", "asf", "asf_o", "nut",
    "ogg", "gxf", "lxf", "wtv", "dv", "rm", "nsv", "r3d", "mtv", "pmp", "pva", "smjpeg", "swf", "thp", "vividas",
    "vivo", "xmv", "ivr", "kux", "dhav", "ifv", "wsd", "mpjpeg", "mxg", "nuv", "yuv4mpegpipe", "film_cpk",
    "cine", "moflex", "sga", "ty", "avr", "iff", "rl2", "rpl", "roq", "smk", "bink", "bethsoftvid", "bfi",
    "bmv", "c93", "cdxl", "dfa", "dsicin", "dxa", "ea", "flic", "gdv", "hnm", "idcin", "ipmovie", "jv",
    "lvf", "mm", "mvi", "mv", "paf", "psxstr", "siff", "smush", "tiertexseq", "tmv", "txd", "vmd", "wc3movie",
    "wsvqa", "yop", "4xm", "anm", "argo_brp", "avs", "filmstrip", "lmlm4", "simbiosis_imx", "ipu",
    "vqf", "mods", "xa", "xvag", "xwma", "vpk", "svag", "musx", "msf", "mca", "mtaf", "pp_bnk", "derf",
    "luodat", "boa", "alp", "kvag", "sdr2", "nsp", "iss", "fsb", "fwse", "scd", "sds", "sdx", "ser",
    "ea_cdata", "ingenient", "msp", "vidc", "nc", "msnwctcp",
    // elementary video
    "h264", "hevc", "m4v", "mpegvideo", "mjpeg", "mjpeg_2000", "vc1", "vc1test", "ivf", "obu", "av1", "avs2",
    "avs3", "cavsvideo", "dirac", "dnxhd", "h261", "h263", "v210", "v210x", "bitpacked", "rawvideo", "cdg",
    // elementary and plain audio
    "aac", "ac3", "eac3", "mp3", "flac", "wav", "w64", "aiff", "caf", "au", "ape", "wv", "tta", "tak", "mpc",
    "mpc8", "dts", "dtshd", "truehd", "mlp", "amr", "amrnb", "amrwb", "loas", "oma", "shn", "voc",
    "sox", "sol", "rso", "nistsphere", "ircam", "epaf", "dsf", "dss", "dfpwm", "codec2", "codec2raw", "gsm",
    "g722", "g723_1", "g726", "g726le", "g729", "ilbc", "sbc", "qcp", "mmf", "s337m", "spdif", "aa", "aax",
    "ace", "acm", "act", "adf", "adp", "ads", "adx", "aea", "afc", "aix", "alaw", "mulaw", "apc", "apm",
    "aptx", "aptx_hd", "argo_asf", "argo_cvg", "ast", "bfstm", "brstm", "binka", "daud", "dcstr", "genh",
    "hca", "hcom", "iv8", "lrc", "mgsts", "pvf", "redspark", "rsd", "sln", "svs", "vag",
    "wsaud", "wve", "xbin", "bin", "idf", "tty", "frm", "s16be", "s16le", "s24be", "s24le",
    "s32be", "s32le", "s8", "u16be", "u16le", "u24be", "u24le", "u32be", "u32le", "u8", "f32be", "f32le",
    "f64be", "f64le", "bit", "3dostr", "libgme", "libopenmpt", "gif", "apng",
    // subtitles (read whole from the one file)
    "ass", "srt", "webvtt", "microdvd", "mpl2", "mpsub", "pjs", "realtext", "sami", "stl", "subviewer",
    "subviewer1", "vplayer", "jacosub", "aqtitle", "mcc", "scc", "sup", "dvbsub", "dvbtxt", "tedcaptions",
    // single pictures and picture streams
    "image2pipe", "alias_pix", "brender_pix", "fits", "ico", "qoi_pipe", "bmp_pipe", "cri_pipe", "dds_pipe",
    "dpx_pipe", "exr_pipe", "gem_pipe", "gif_pipe", "j2k_pipe", "jpeg_pipe", "jpegls_pipe", "jpegxl_pipe",
    "pam_pipe", "pbm_pipe", "pcx_pipe", "pfm_pipe", "pgm_pipe", "pgmyuv_pipe", "pgx_pipe", "phm_pipe",
    "photocd_pipe", "pictor_pipe", "png_pipe", "ppm_pipe", "psd_pipe", "qdraw_pipe", "sgi_pipe", "sunrast_pipe",
    "svg_pipe", "tiff_pipe", "vbn_pipe", "webp_pipe", "xbm_pipe", "xpm_pipe", "xwd_pipe",
};
// clang-format on

bool Listed(const std::string& name) {
    return std::any_of(std::begin(kAllowedDemuxers), std::end(kAllowedDemuxers),
                       [&name](const char* allowed) { return name == allowed; });
}

}  // namespace

bool IsRefusedDemuxer(const char* name) {
    // A demuxer may carry several comma-separated names ("mov,mp4,m4a"): its first is its own.
    if (!name) return true;
    std::string all = name;
    return !Listed(all.substr(0, all.find(',')));
}

const std::string& AllowedDemuxers() {
    // Never destroyed: an open on a platform thread may still read it while the process
    // ends and the static objects go.
    static const std::string* list = [] {
        std::string names;
        void* it = nullptr;
        while (const AVInputFormat* fmt = av_demuxer_iterate(&it)) {
            if (IsRefusedDemuxer(fmt->name)) continue;
            if (!names.empty()) names += ',';
            names += fmt->name;
        }
        return new std::string(std::move(names));
    }();
    return *list;
}

}  // namespace moxrt::media
