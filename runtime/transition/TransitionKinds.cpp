// The transition table: a cross-fade and four wipes. A wipe copies the coming picture
// over the part its edge has passed; the cross-fade mixes every pixel by the progress.
#include "transition/TransitionKinds.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace moxrt {
namespace {

// a = (a * (256 - w) + b * w + 128) / 256 over count bytes: a loop the compiler vectorises.
void MixBytes(std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::int32_t count, std::uint32_t w) {
    for (std::int32_t i = 0; i < count; ++i) a[i] = static_cast<std::uint8_t>((a[i] * (256 - w) + b[i] * w + 128) >> 8);
}

void CrossFade(const PixelView& target, const PixelView& to, std::int32_t width, std::int32_t height, double progress) {
    const auto w = static_cast<std::uint32_t>(std::lround(std::clamp(progress, 0.0, 1.0) * 256.0));
    const std::int32_t columns = std::min(width, to.width), rows = std::min(height, to.height);
    for (std::int32_t y = 0; y < rows; ++y)
        MixBytes(reinterpret_cast<std::uint8_t*>(target.Row(y)), reinterpret_cast<const std::uint8_t*>(to.Row(y)),
                 columns * 4, w);
}

// Copies `to` into target over columns [x0, x1) and rows [y0, y1), clipped to `to`.
void CopyBlock(const PixelView& target, const PixelView& to, std::int32_t x0, std::int32_t x1, std::int32_t y0,
               std::int32_t y1) {
    x1 = std::min(x1, to.width);
    y1 = std::min(y1, to.height);
    if (x1 <= x0) return;
    for (std::int32_t y = y0; y < y1; ++y)
        std::memcpy(target.Row(y) + x0, to.Row(y) + x0, static_cast<std::size_t>(x1 - x0) * 4);
}

// The edge enters at the right border and travels left.
void WipeLeft(const PixelView& target, const PixelView& to, std::int32_t width, std::int32_t height, double p) {
    CopyBlock(target, to, width - WipeEdge(p, width), width, 0, height);
}
// The edge enters at the left border and travels right.
void WipeRight(const PixelView& target, const PixelView& to, std::int32_t width, std::int32_t height, double p) {
    CopyBlock(target, to, 0, WipeEdge(p, width), 0, height);
}
// The edge enters at the top and travels down.
void WipeDown(const PixelView& target, const PixelView& to, std::int32_t width, std::int32_t height, double p) {
    CopyBlock(target, to, 0, width, 0, WipeEdge(p, height));
}
// The edge enters at the bottom and travels up.
void WipeUp(const PixelView& target, const PixelView& to, std::int32_t width, std::int32_t height, double p) {
    CopyBlock(target, to, 0, width, height - WipeEdge(p, height), height);
}

const TransitionKind kTransitions[] = {
    {L"crossfade", &CrossFade}, {L"wipe-left", &WipeLeft}, {L"wipe-right", &WipeRight},
    {L"wipe-down", &WipeDown},  {L"wipe-up", &WipeUp},
};

}  // namespace

std::int32_t WipeEdge(double progress, std::int32_t extent) {
    return static_cast<std::int32_t>(std::lround(std::clamp(progress, 0.0, 1.0) * extent));
}

const TransitionKind* FindTransition(const wchar_t* id) {
    if (!id) return nullptr;
    const auto* found = std::find_if(std::begin(kTransitions), std::end(kTransitions),
                                     [id](const TransitionKind& kind) { return std::wcscmp(kind.id, id) == 0; });
    return found == std::end(kTransitions) ? nullptr : found;
}

}  // namespace moxrt
