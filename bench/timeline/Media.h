// The bench's media: files made by ffmpeg into a cache folder, each with a known colour
// (a filled box at the picture's top-left fifth), its frame number in squares along the
// bottom and a tone, so every clip can be checked to show its own file's frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tlbench {

/// One kind of file: codec, size, length. Files of a kind differ by index only.
struct MediaKind {
    const char* name;
    std::int32_t width, height, seconds;
    bool hevc10;  // 4:2:0 10-bit HEVC; else 8-bit H.264 (both 30 fps, a keyframe a second, AAC)
};

const MediaKind* FindKind(const std::string& name);

/// The colour of file `index`: 24 colours of the levels 16, 128, 240 (the greys left out).
struct Rgb {
    std::int32_t r, g, b;
};
Rgb ColourOf(std::int32_t index);
constexpr std::int32_t kColours = 24;
/// The index whose colour is nearest to (r, g, b), or -1 when none is near (a failed
/// clip's fill, a mix of two files).
std::int32_t ColourIndex(const Rgb& seen);

/// Where bit `bit` of the frame number stands: a square from (x0, y0), in fractions of
/// the picture, white when the bit is set, black when not.
struct CodeBit {
    double x0, y0;
};
constexpr std::int32_t kCodeBits = 9;  // frame numbers 0 .. 511: a 14-s file at 30 fps
constexpr double kCodeWidth = 0.08, kCodeHeight = 0.1;
CodeBit CodeBitAt(std::int32_t bit);

/// The path of file `index` of `kind` in `cache`.
std::string MediaPath(const std::string& cache, const MediaKind& kind, std::int32_t index);
/// Makes the files 0 .. count-1 of `kind` that the cache lacks (ffmpeg, a few at once).
bool MakeMedia(const std::string& cache, const MediaKind& kind, std::int32_t count, std::string* error);
/// The default cache folder: $XDG_CACHE_HOME or ~/.cache, then mox/timeline-bench.
std::string DefaultCache();

}  // namespace tlbench
