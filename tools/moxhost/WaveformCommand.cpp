// moxhost waveform: the peaks of a file's sound in N buckets, printed (a line per
// bucket, or JSON: an array per channel of [min, max] pairs) or drawn as a PNG.
#include <algorithm>
#include <cstdio>
#include <limits>
#include "Font.h"
#include "Options.h"
#include "Png.h"
#include "Preview.h"

namespace moxhost {
namespace {

// Asks a file's preview for the lowest and highest sample in each of N buckets and shows them as
// tab-separated lines, JSON or a picture. The peaks travel in one vector, the buckets of channel 0
// first and then those of channel 1, so bucket b of channel c sits at c * N + b; the two printers
// and the drawing rely on that layout. The request is checked and the peaks are fetched before any
// output starts.
constexpr std::int32_t kChannels = 2;
constexpr std::int32_t kLaneHeight = 128;  // pixels per channel in the picture
constexpr std::int32_t kMaxPictureWidth = 16384;

void PrintLines(const std::vector<MoxPeak>& peaks, std::int32_t buckets) {
    std::printf("bucket\tmin0\tmax0\tmin1\tmax1\n");
    for (std::int32_t b = 0; b < buckets; ++b)
        std::printf("%d\t%d\t%d\t%d\t%d\n", b, peaks[b].min, peaks[b].max, peaks[buckets + b].min,
                    peaks[buckets + b].max);
}

// Commas go before each element but the first; two buckets print as [[[min,max],[min,max]], then a
// line break, the second channel's array and the closing bracket.
void PrintJson(const std::vector<MoxPeak>& peaks, std::int32_t buckets) {
    std::printf("[");
    for (std::int32_t c = 0; c < kChannels; ++c) {
        std::printf(c ? ",\n [" : "[");
        for (std::int32_t b = 0; b < buckets; ++b) {
            const MoxPeak& p =
                peaks[static_cast<std::size_t>(c) * static_cast<std::size_t>(buckets) + static_cast<std::size_t>(b)];
            std::printf("%s[%d,%d]", b ? "," : "", p.min, p.max);
        }
        std::printf("]");
    }
    std::printf("]\n");
}

// Sample 0 falls on row 63 of its 128-row lane, 32767 on row 1 and -32768 on row 126, so a lane's
// outermost rows stay empty and the channels never touch. Larger samples give smaller rows.
std::int32_t RowOf(std::int16_t sample, std::int32_t lane) {
    const std::int32_t half = kLaneHeight / 2;
    return lane * kLaneHeight + half - 1 - static_cast<std::int32_t>(std::int64_t{sample} * (half - 1) / 32768);
}

Picture Draw(const std::vector<MoxPeak>& peaks, std::int32_t buckets) {
    Picture picture;
    picture.width = buckets;
    picture.height = kChannels * kLaneHeight;
    picture.bgra.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4, 0);
    for (std::size_t i = 3; i < picture.bgra.size(); i += 4) picture.bgra[i] = 255;
    for (std::int32_t c = 0; c < kChannels; ++c)
        for (std::int32_t b = 0; b < buckets; ++b) {
            const MoxPeak& p =
                peaks[static_cast<std::size_t>(c) * static_cast<std::size_t>(buckets) + static_cast<std::size_t>(b)];
            // The maximum is the upper end, so the loop runs down from it to the minimum; equal
            // values, as in silence, still draw one pixel.
            for (std::int32_t y = RowOf(p.max, c); y <= RowOf(p.min, c); ++y) {
                std::uint8_t* px = picture.bgra.data() +
                                   (static_cast<std::size_t>(y) * static_cast<std::size_t>(buckets) +
                                    static_cast<std::size_t>(b)) *
                                       4;
                px[0] = 255, px[1] = 200, px[2] = 80;  // light blue
            }
        }
    return picture;
}

}  // namespace

int RunWaveform(const Args& args) {
    const char* name = "waveform";
    Options options;
    if (!options.Parse(name, {{"buckets", true}, {"json", false}, {"out", true}}, args, 1, 1)) return kExitUsage;
    std::int64_t buckets = 0;
    // The whole 32-bit range is let through so that zero and negative counts reach the platform's
    // own refusal, and the later cast to 32 bits loses nothing.
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min(),
                           kHigh = std::numeric_limits<std::int32_t>::max();
    if (!options.Has("buckets")) return UsageError(name, "--buckets N is required");
    if (!options.Int("buckets", kLow, kHigh, 0, &buckets)) return kExitUsage;
    if (options.Has("out") && options.Has("json")) return UsageError(name, "--json and --out exclude each other");
    if (options.Has("out") && buckets > kMaxPictureWidth)
        return UsageError(name, "a picture is 16384 buckets wide at most");
    std::string error;
    CMoxComPtr<IMoxPreview> preview = OpenPreview(options.Positional()[0], &error);
    if (!preview) return Fail(name, error);
    const auto n = static_cast<std::int32_t>(buckets);
    MoxPreviewInfo info{};
    preview->GetInfo(&info);
    // A count the platform refuses (below 1, or above the sound's samples, of which there
    // are at most duration x 44100 + 1) is passed with a one-peak buffer: the refusal
    // comes before anything is written, with its message. Only real counts get memory.
    const bool refused = n < 1 || buckets > info.audioDuration * 441 / 100000 + 1;
    // Duration counts 100 ns units, so one second allows 10000000 * 441 / 100000 + 1 = 44101
    // buckets. A real count needs one peak per bucket for each of the two channels.
    std::vector<MoxPeak> peaks(refused ? 1 : static_cast<std::size_t>(n) * kChannels);
    HRESULT hr = preview->GetPeaks(0, -1, n, peaks.data());
    // Stops here because peaks holds a single element in this case, and printing or drawing n
    // buckets would read past its end.
    if (SUCCEEDED(hr) && refused) return Fail(name, "the platform accepted a bucket count it should refuse");
    if (FAILED(hr)) return Fail(name, PreviewError(preview.Get()));
    if (options.Has("out")) {
        Picture picture = Draw(peaks, n);
        return WritePng(options.Text("out"), picture.bgra, picture.width, picture.height, &error) ? kExitOk
                                                                                                  : Fail(name, error);
    }
    if (options.Has("json"))
        PrintJson(peaks, n);
    else
        PrintLines(peaks, n);
    return kExitOk;
}

}  // namespace moxhost
