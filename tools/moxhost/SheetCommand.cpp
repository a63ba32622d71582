// moxhost sheet: a contact sheet of evenly spaced frames, each cell labelled with the
// frame's time (in the file's timecode when it has one), written as one PNG.
#include <algorithm>
#include <cstring>
#include "Font.h"
#include "Frames.h"
#include "Png.h"
#include "Preview.h"

namespace moxhost {
namespace {

// Turns one video into a grid of small pictures: the options fix the cell size, a plan lists one
// frame number per cell, and a single pass of the video render delivers those frames to a
// callback. The callback copies each picture into one shared BGRA buffer and draws its time over
// it, so cells fill left to right, top to bottom. The PNG is written only after the whole pass has
// succeeded.
constexpr std::int32_t kMaxSheetSide = 8192;

// Copies packed BGRA rows into the sheet with the top-left corner at (x0, y0). A cell with too few
// bytes is skipped and its area stays zero; the target area is not checked, so the caller must
// keep it inside the sheet.
void Paste(Picture* sheet, const std::vector<std::uint8_t>& cell, std::int32_t cw, std::int32_t ch, std::int32_t x0,
           std::int32_t y0) {
    const std::size_t row = static_cast<std::size_t>(cw) * 4;
    if (cell.size() < row * static_cast<std::size_t>(ch)) return;
    for (std::int32_t y = 0; y < ch; ++y)
        std::memcpy(sheet->bgra.data() + (static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(sheet->width) +
                                          static_cast<std::size_t>(x0)) *
                                             4,
                    cell.data() + static_cast<std::size_t>(y) * row, row);
}

}  // namespace

int RunSheet(const Args& args) {
    const char* name = "sheet";
    Options options;
    if (!options.Parse(name, {{"out", true}, {"cols", true}, {"rows", true}, {"width", true}}, args, 1, 1))
        return kExitUsage;
    if (!options.Has("out")) return UsageError(name, "--out SHEET.png is required");
    std::int64_t cols = 4, rows = 4, width = 1024;
    if (!options.Int("cols", 1, 64, 4, &cols) || !options.Int("rows", 1, 64, 4, &rows) ||
        !options.Int("width", 64, 8192, 1024, &width))
        return kExitUsage;
    Source source;
    std::string error;
    if (!OpenSource(options.Positional()[0], {}, &source, &error)) return Fail(name, error);
    if (!source.hasVideo || source.frames < 1 || source.width < 1)
        return Fail(name, options.Positional()[0] + " has no video stream");
    // Rounded down to an even number, so the sheet can be narrower than --width: 1000 over 3
    // columns gives 333, then 332, and a sheet of 996.
    const auto cw = static_cast<std::int32_t>(width / cols) & ~1;
    const std::int32_t ch = std::max<std::int32_t>(
        2, static_cast<std::int32_t>(std::int64_t{cw} * source.height / source.width) & ~1);
    if (cw < 16) return UsageError(name, "--width is too small for that many columns");
    // Tall pictures or many rows at a large width would ask for gigabytes.
    const std::int64_t tall = rows * ch;
    if (ch > kMaxSheetSide || width * tall > std::int64_t{kMaxSheetSide} * kMaxSheetSide)
        return UsageError(name, "a " + std::to_string(cols * cw) + "x" + std::to_string(tall) +
                                    " sheet is too large (8192x8192 pixels at most in all); lower --width or --rows");
    Picture sheet;
    sheet.width = static_cast<std::int32_t>(cols) * cw;
    sheet.height = static_cast<std::int32_t>(rows) * ch;
    sheet.bgra.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 4, 0);
    const std::int64_t cells = cols * rows;
    FramePlan plan;
    // 16 cells over 100 frames take frames 0, 6, 12, 18 and so on to 93; with fewer frames than
    // cells, neighbouring cells repeat a frame.
    for (std::int64_t i = 0; i < cells; ++i) plan.order.push_back(static_cast<std::int32_t>(i * source.frames / cells));
    std::int64_t index = 0;
    const std::int32_t scale = std::max(1, cw / 120);
    const FrameLabels labels(StartTimecode(source.props.Get()), source.rate);
    const bool ok = DriveVideo(
        VideoRenderOf(source.timeline.Get()).Get(), plan, cw, ch,
        [&](std::int32_t frame, IMoxFrame* target) {
            // The place follows the count of calls, not the frame number, which can repeat: with 4
            // columns, index 5 lands in column 1 of row 1.
            const auto x0 = static_cast<std::int32_t>(index % cols) * cw,
                       y0 = static_cast<std::int32_t>(index / cols) * ch;
            Paste(&sheet, PackedPixels(target), cw, ch, x0, y0);
            DrawLabel(&sheet, x0 + 2 * scale, y0 + ch - 7 * scale, scale, labels.Of(frame));
            ++index;
            return true;
        },
        &error);
    if (!ok) return Fail(name, error);
    return WritePng(options.Text("out"), sheet.bgra, sheet.width, sheet.height, &error) ? kExitOk : Fail(name, error);
}

}  // namespace moxhost
