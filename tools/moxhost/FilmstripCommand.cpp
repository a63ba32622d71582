// moxhost filmstrip: a row of keyframe thumbnails evenly spaced across a file, each
// labelled with its keyframe's time, written as one PNG.
#include <algorithm>
#include <cstring>
#include "Font.h"
#include "Options.h"
#include "Png.h"
#include "Preview.h"

namespace moxhost {
namespace {

// Builds the strip in two stages: the preview fills one buffer with all thumbnails, one whole cell
// after another, and PasteColumn then copies each into its place in the wide picture, where
// DrawLabel writes the time over it. Cell size and count are fixed first, because the buffers, the
// strides and the column offsets all derive from them. This limit is checked before any pixel
// buffer is allocated.
constexpr std::int64_t kMaxStripPixels = std::int64_t{1} << 26;

// Copies row by row because the strides differ: cw * 4 bytes in the cell, strip->width * 4 in the
// strip. Nothing is clipped, so x0 + cw and ch must fit the strip.
void PasteColumn(Picture* strip, const std::uint8_t* cell, std::int32_t cw, std::int32_t ch, std::int32_t x0) {
    const std::size_t row = static_cast<std::size_t>(cw) * 4;
    for (std::int32_t y = 0; y < ch; ++y)
        std::memcpy(strip->bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(strip->width) +
                                          static_cast<std::size_t>(x0)) *
                                             4,
                    cell + static_cast<std::size_t>(y) * row, row);
}

}  // namespace

int RunFilmstrip(const Args& args) {
    const char* name = "filmstrip";
    Options options;
    if (!options.Parse(name, {{"out", true}, {"count", true}, {"height", true}}, args, 1, 1)) return kExitUsage;
    if (!options.Has("out")) return UsageError(name, "--out OUT.png is required");
    std::int64_t count = 10, height = 90;
    if (!options.Int("count", 1, 1000, 10, &count) || !options.Int("height", 8, 1080, 90, &height)) return kExitUsage;
    const std::string& path = options.Positional()[0];
    std::string error;
    CMoxComPtr<IMoxPreview> preview = OpenPreview(path, &error);
    if (!preview) return Fail(name, error);
    MoxPreviewInfo info{};
    preview->GetInfo(&info);
    if (!info.hasVideo || info.width < 1 || info.height < 1) return Fail(name, path + " has no video stream");
    const auto ch = static_cast<std::int32_t>(height);
    // Keeps the aspect ratio, rounding to the nearest pixel and then down to an even width of at
    // least 2. For 1000x800 at height 90, (90000 + 400) / 800 = 113, which becomes 112.
    const std::int32_t cw = std::max<std::int32_t>(
        2, static_cast<std::int32_t>((height * info.width + info.height / 2) / info.height) & ~1);
    // count is 64 bits wide, so the product does not overflow: 1000 cells of 1920x1080 come to
    // about 2.07 billion pixels and are refused.
    if (count * cw * ch > kMaxStripPixels)
        return UsageError(name, "a strip of " + std::to_string(count) + " pictures " + std::to_string(cw) + "x" +
                                    std::to_string(ch) +
                                    " is too large (2^26 pixels at most); lower --count or --height");
    std::vector<std::int64_t> times(static_cast<std::size_t>(count)), shown(times.size());
    // Takes the start of each of count equal parts: a duration of 100 with 10 cells gives 0, 10
    // ... 90. The end itself is never asked for.
    for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<std::int64_t>(i) * info.videoDuration / count;
    std::vector<std::uint8_t> cells(times.size() * static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch) * 4);
    if (FAILED(preview->GetThumbnails(times.data(), static_cast<std::int32_t>(count), cw, ch, cells.data(), cw * 4,
                                      shown.data())))
        return Fail(name, PreviewError(preview.Get()));
    Picture strip;
    strip.width = static_cast<std::int32_t>(count) * cw;
    strip.height = ch;
    strip.bgra.assign(static_cast<std::size_t>(strip.width) * static_cast<std::size_t>(ch) * 4, 0);
    // The label grows with the cell in whole steps: 1 below height 180, 2 from 180, 12 at 1080.
    const std::int32_t scale = std::max(1, ch / 90);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto x0 = static_cast<std::int32_t>(i) * cw;
        PasteColumn(&strip, cells.data() + i * static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch) * 4, cw, ch,
                    x0);
        // A negative time gets no label. The box around the text ends one scale above the bottom
        // edge.
        if (shown[i] >= 0) DrawLabel(&strip, x0 + 2 * scale, ch - 7 * scale, scale, ClockText(shown[i]));
    }
    return WritePng(options.Text("out"), strip.bgra, strip.width, strip.height, &error) ? kExitOk : Fail(name, error);
}

}  // namespace moxhost
