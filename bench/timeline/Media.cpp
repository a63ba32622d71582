// Making and recognising the bench's media files.
#include "Media.h"
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

// Creates the bench's test videos with ffmpeg and defines the marks by which a picture is
// recognised later. MakeMedia works through the missing files in batches: FfmpegArgs builds a
// command line around the filter graph from Filters, Spawn starts it, Wait collects its result,
// and a rename publishes the finished file. ColourOf and CodeBitAt serve both sides, since the
// filters draw from them and the picture checks read by them, so a change to either needs the
// cached files made again under a new kRecipe.
extern char** environ;

namespace tlbench {
namespace {

// Bump when the recipe changes: older cached files are then made again.
const char kRecipe[] = "r2";

const MediaKind kKinds[] = {
    {"h264-1080p-2s", 1920, 1080, 2, false}, {"h264-1080p-14s", 1920, 1080, 14, false},
    {"hevc10-4k-2s", 3840, 2160, 2, true},   {"h264-360p-2s", 640, 360, 2, false},
    {"h264-360p-14s", 640, 360, 14, false},
};

std::string Hex(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

// The leading comma lets the result be appended straight to a filter graph. Fractions are cut to
// whole pixels: 0.08 of a width of 1920 is 153.
std::string Box(const CodeBit& at, const MediaKind& kind, const char* colour, const std::string& enable) {
    return ",drawbox=x=" + std::to_string(static_cast<int>(at.x0 * kind.width)) +
           ":y=" + std::to_string(static_cast<int>(at.y0 * kind.height)) +
           ":w=" + std::to_string(static_cast<int>(kCodeWidth * kind.width)) +
           ":h=" + std::to_string(static_cast<int>(kCodeHeight * kind.height)) + ":color=" + colour + ":t=fill" +
           enable;
}

// The file's colour box, then the frame number in white and black squares. Drawn on
// 8-bit 4:2:0 (drawbox's conversion is BT.601) and the stream tagged BT.601, so the
// component converts it back with the matrix it was made with.
std::string Filters(const MediaKind& kind, std::int32_t index) {
    std::string graph = "format=yuv420p,drawbox=x=0:y=0:w=" + std::to_string(kind.width / 5) +
                        ":h=" + std::to_string(kind.height / 5) + ":color=" + Hex(ColourOf(index)) + ":t=fill";
    for (std::int32_t bit = 0; bit < kCodeBits; ++bit) {
        graph += Box(CodeBitAt(bit), kind, "black", "");
        // The white square covers the black one only on frames where the bit is set, so the black
        // must be drawn first. Frame 5 is binary 101, so squares 0 and 2 turn white.
        graph += Box(CodeBitAt(bit), kind, "white", ":enable='mod(floor(n/" + std::to_string(1 << bit) + "),2)'");
    }
    // The change to 10 bits comes last, so that the boxes are drawn on 8-bit pictures for every
    // kind.
    return graph + (kind.hevc10 ? ",format=yuv420p10le" : "");
}

std::vector<std::string> FfmpegArgs(const MediaKind& kind, std::int32_t index, const std::string& out) {
    const std::string size = std::to_string(kind.width) + "x" + std::to_string(kind.height);
    const std::string box = Filters(kind, index);
    // Both generated inputs are endless; the -t after them limits the output and so ends picture
    // and tone together.
    std::vector<std::string> args = {
        "ffmpeg",       "-nostdin",
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "lavfi",
        "-i",           "testsrc2=size=" + size + ":rate=30",
        "-f",           "lavfi",
        "-i",           "sine=frequency=" + std::to_string(300 + 40 * index) + ":sample_rate=48000",
        "-t",           std::to_string(kind.seconds),
        "-vf",          box};
    const std::vector<std::string> video =
        kind.hevc10 ? std::vector<std::string>{"-c:v",      "libx265",      "-preset",
                                               "ultrafast", "-x265-params", "keyint=30:min-keyint=30:log-level=error"}
                    : std::vector<std::string>{"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-bf", "2"};
    args.insert(args.end(), video.begin(), video.end());
    // The container is named outright because the output path ends in .part, from which ffmpeg
    // could not tell the format.
    for (const char* a : {"-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m",
                          "-c:a", "aac", "-ac", "2", "-f", "mp4"})
        args.emplace_back(a);
    args.push_back(out);
    return args;
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn call
    // returns. The list must end in a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

bool Wait(pid_t pid) {
    int status = 0;
    // The pid is tested first because Spawn gives -1 on failure, and waitpid(-1) would wait for
    // any child instead.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

CodeBit CodeBitAt(std::int32_t bit) { return CodeBit{0.05 + 0.1 * bit, 0.85}; }

const MediaKind* FindKind(const std::string& name) {
    for (const MediaKind& kind : kKinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

Rgb ColourOf(std::int32_t index) {
    static const std::int32_t levels[3] = {16, 128, 240};
    std::int32_t n = 0;
    // The code is read as three base-3 digits, one per channel: 5 is 0, 1, 2 and gives (16, 128,
    // 240). Of the 27 codes 3 are grey, which leaves the 24 of kColours.
    for (std::int32_t code = 0; code < 27; ++code) {
        const Rgb c{levels[code / 9], levels[code / 3 % 3], levels[code % 3]};
        if (c.r == c.g && c.g == c.b) continue;
        // The index wraps, so file 24 has the same colour as file 0.
        if (n++ == index % kColours) return c;
    }
    return Rgb{0, 0, 0};
}

std::int32_t ColourIndex(const Rgb& seen) {
    std::int32_t best = -1, bestDistance = 1 << 30;
    for (std::int32_t i = 0; i < kColours; ++i) {
        const Rgb c = ColourOf(i);
        const std::int32_t d = (c.r - seen.r) * (c.r - seen.r) + (c.g - seen.g) * (c.g - seen.g) +
                               (c.b - seen.b) * (c.b - seen.b);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    // The bound is a squared distance: a colour off by 40 in all three channels gives 4800 and
    // still matches.
    return bestDistance <= 3 * 40 * 40 ? best : -1;  // the levels stand 112 apart
}

std::string MediaPath(const std::string& cache, const MediaKind& kind, std::int32_t index) {
    return cache + "/" + kind.name + "-" + kRecipe + "-" + std::to_string(index) + ".mp4";
}

bool MakeMedia(const std::string& cache, const MediaKind& kind, std::int32_t count, std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(cache, code);
    if (code) return *error = "cannot make " + cache + ": " + code.message(), false;
    const std::int32_t atOnce = 4;
    for (std::int32_t first = 0; first < count; first += atOnce) {
        std::vector<std::pair<pid_t, std::int32_t>> running;
        for (std::int32_t i = first; i < count && i < first + atOnce; ++i) {
            const std::string path = MediaPath(cache, kind, i);
            // A file under its final name counts as complete, since it gets that name only after
            // ffmpeg has succeeded. Leftover .part files are encoded again.
            if (std::filesystem::is_regular_file(path, code)) continue;
            running.emplace_back(Spawn(FfmpegArgs(kind, i, path + ".part")), i);
        }
        // The whole batch is waited for before the next one starts, so at most four encoders of
        // this call run together.
        for (const auto& [pid, i] : running) {
            const std::string path = MediaPath(cache, kind, i);
            if (!Wait(pid)) return *error = "ffmpeg could not make " + path, false;
            std::filesystem::rename(path + ".part", path, code);
            if (code) return *error = "cannot rename " + path + ".part: " + code.message(), false;
        }
    }
    return true;
}

std::string DefaultCache() {
    // An empty variable is treated like an unset one.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/mox/timeline-bench";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/mox/timeline-bench";
}

}  // namespace tlbench
