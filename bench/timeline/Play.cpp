// Playing a built timeline: per-frame timing, the picture checks, paced play.
#include "Play.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include "Media.h"

namespace tlbench {
namespace {

using Clock = std::chrono::steady_clock;

// Plays a built timeline frame by frame, times each frame and checks that the pictures shown are
// the planned ones. PlayUnpaced runs flat out: it gets a sorted list from ChecksOf, and after each
// Player::Frame it lets RunChecks compare the picture and TrackPeaks sample the process. PlayPaced
// starts frames on a clock instead and measures lateness, without picture checks. Both seek to 0
// first, because Frame renders wherever the renders stand and then moves them on by one; its frame
// argument only sets the audio size and labels failures.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Inside the box (the picture's top-left fifth), away from its edges.
const double kPoints[][2] = {{0.05, 0.05}, {0.15, 0.05}, {0.05, 0.15}, {0.15, 0.15}, {0.10, 0.10}};

Rgb PixelAt(IMoxImage* image, double fx, double fy) {
    const auto x = static_cast<std::int32_t>(fx * image->GetWidth());
    const auto y = static_cast<std::int32_t>(fy * image->GetHeight());
    // The row offset uses the stride, which may be larger than width times 4. The fractions must
    // stay below 1 to remain inside the picture.
    const std::uint8_t* p = image->GetBits() +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(image->GetStride()) +
                            static_cast<std::size_t>(x) * 4;
    return Rgb{p[2], p[1], p[0]};  // BGRA
}

bool Near(std::int32_t seen, double expected) { return std::fabs(seen - expected) <= 40.0; }

void TrackPeaks(PlayStats& stats) {
    const Usage now = ReadUsage();
    stats.peakThreads = std::max(stats.peakThreads, now.threads);
    stats.peakDescriptors = std::max(stats.peakDescriptors, now.descriptors);
}

void RunChecks(Player& player, std::int32_t frame, const std::vector<PictureCheck>& checks, std::size_t* next,
               PlayStats& stats) {
    // The position in the list outlives the call, so the checks must be sorted by frame. Several
    // checks for one frame all run, and those for frames already passed are skipped without being
    // counted.
    for (; *next < checks.size() && checks[*next].frame <= frame; ++*next) {
        const PictureCheck& check = checks[*next];
        if (check.frame != frame) continue;
        const Seen seen = PictureMatches(player.Picture(), check);
        // Mixes are tallied apart from clips. They carry no file frame, so only their colour can
        // be wrong.
        if (check.fromColour >= 0) {
            ++stats.checkedMixes, stats.wrongMixes += seen == Seen::kExpected ? 0 : 1;
            continue;
        }
        ++stats.checkedClips;
        stats.wrongClips += seen == Seen::kOtherPicture ? 1 : 0;
        stats.wrongFrames += seen == Seen::kOtherFrame ? 1 : 0;
    }
}

bool ShowsColour(IMoxImage* image, const PictureCheck& check) {
    const Rgb to = ColourOf(check.colour);
    // All five points must agree; one that is off rejects the picture.
    for (const auto& point : kPoints) {
        const Rgb seen = PixelAt(image, point[0], point[1]);
        if (check.fromColour < 0) {
            if (ColourIndex(seen) != check.colour) return false;
            continue;
        }
        const Rgb from = ColourOf(check.fromColour);
        const double p = check.progress;
        // The expected mix is linear in each channel: from 16 to 240 at progress 6/11 is about
        // 138, and a reading within 40 of that passes.
        if (!Near(seen.r, from.r + (to.r - from.r) * p) || !Near(seen.g, from.g + (to.g - from.g) * p) ||
            !Near(seen.b, from.b + (to.b - from.b) * p))
            return false;
    }
    return true;
}

std::int32_t FrameCode(IMoxImage* image) {
    std::int32_t code = 0;
    for (std::int32_t bit = 0; bit < kCodeBits; ++bit) {
        const CodeBit at = CodeBitAt(bit);
        // Sampled at the centre of the square, away from edges blurred by compression.
        const Rgb seen = PixelAt(image, at.x0 + kCodeWidth / 2, at.y0 + kCodeHeight / 2);
        // White means an average above 128 over the three channels.
        if (seen.r + seen.g + seen.b > 3 * 128) code |= 1 << bit;
    }
    return code;
}

}  // namespace

Player::Player(const TimelinePlan& plan, const Built& built)
    : m_fps(plan.Fps()),
      m_top(built.topProps),
      m_video(VideoOf(built.top.Get())),
      m_audio(AudioOf(built.top.Get())),
      m_picture(NewVideoFrame(plan.width, plan.height)) {}

Player::~Player() {
    if (m_video) m_video->Close();
    if (m_audio) m_audio->Close();
}

bool Player::Seek(std::int32_t frame) {
    return SUCCEEDED(m_video->Seek(frame, nullptr)) && SUCCEEDED(m_audio->Seek(frame, nullptr));
}

void Player::NoteFailure(std::int32_t frame, const std::string& what) {
    // Only the first failure is kept, as later ones are often its consequence.
    if (m_firstFailure.empty()) m_firstFailure = "frame " + std::to_string(frame) + ": " + what;
}

double Player::Frame(std::int32_t frame, bool* failed) {
    const auto start = Clock::now();
    const bool video = SUCCEEDED(m_video->Prepare(m_picture.Get())) && SUCCEEDED(m_video->Render(m_picture.Get()));
    // Advances even after a failed render, so that the following frames stay in step with the
    // timeline.
    m_video->Advance(1, nullptr);
    // The buffer is sized for this very frame, and creating it is part of the measured time.
    CMoxComPtr<IMoxFrame> sound = NewAudioFrame(AudioBytesOf(frame, m_fps));
    const bool audio = sound && SUCCEEDED(m_audio->Prepare(sound.Get())) && SUCCEEDED(m_audio->Render(sound.Get()));
    m_audio->Advance(1, nullptr);
    // The clock is read before the failure properties, so looking those up does not count towards
    // the frame.
    const double ms = MsSince(start);
    // A clip can fail while both renders report success; a non-empty path therefore marks the
    // frame as failed too.
    const std::string clip = TextOf(m_top.Get(), MoxKey::Render::kRender_FailedClipPath);
    *failed = !video || !audio || !clip.empty();
    m_failedFrames += *failed ? 1 : 0;
    if (!video || !audio) NoteFailure(frame, !video ? "the video render failed" : "the audio render failed");
    if (!clip.empty()) NoteFailure(frame, clip + ": " + TextOf(m_top.Get(), MoxKey::Render::kRender_FailedClipReason));
    return ms;
}

std::vector<PictureCheck> ChecksOf(const TimelinePlan& plan) {
    std::vector<PictureCheck> checks;
    for (std::size_t k = 0; k < plan.clips.size(); ++k) {
        const ClipPlan& c = plan.clips[k];
        // A fade of one frame has no middle to check, and leaving it out also keeps the divisor
        // below from being zero.
        if (c.fadeIn > 1 && k > 0) {
            const std::int32_t half = c.fadeIn / 2;
            // For a fade of 12 this looks at its frame 6 with progress 6/11; dividing by 11 makes
            // the last fade frame, 11, full progress.
            checks.push_back({c.position + half, c.file, plan.clips[k - 1].file, half / double(c.fadeIn - 1), -1});
        }
        // The first frame past the fade shows the clip alone. A clip at 18 that starts at file
        // frame 6 with a fade of 12 is checked at timeline frame 30 for file frame 18.
        if (c.fadeIn < c.length) checks.push_back({c.position + c.fadeIn, c.file, -1, 1.0, c.start + c.fadeIn});
    }
    // A clip's later check can fall after the next clip's first one, and RunChecks only moves
    // forward.
    std::sort(checks.begin(), checks.end(),
              [](const PictureCheck& a, const PictureCheck& b) { return a.frame < b.frame; });
    return checks;
}

Seen PictureMatches(IMoxFrame* picture, const PictureCheck& check) {
    CMoxComPtr<IMoxImage> image;
    if (!picture || !picture->GetImage(image.Out()) || !image || !image->GetBits()) return Seen::kOtherPicture;
    if (!ShowsColour(image.Get(), check)) return Seen::kOtherPicture;
    // A negative file frame means that only the colour is compared.
    return check.fileFrame < 0 || FrameCode(image.Get()) == check.fileFrame ? Seen::kExpected : Seen::kOtherFrame;
}

Summary Summarise(std::vector<double> ms) {
    Summary s;
    if (ms.empty()) return s;
    std::sort(ms.begin(), ms.end());
    s.mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    // The nearest-rank percentile: for 420 values the rank is 416, which is index 415.
    s.p99 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1)];
    s.max = ms.back();
    return s;
}

PlayStats PlayUnpaced(Player& player, const TimelinePlan& plan) {
    PlayStats stats;
    const std::vector<PictureCheck> checks = ChecksOf(plan);
    std::size_t next = 0;
    const auto twoSeconds = static_cast<std::int32_t>(std::lround(2 * plan.Fps()));
    TrackPeaks(stats);
    player.Seek(0);
    for (std::int32_t f = 0; f < plan.frames; ++f) {
        bool failed = false;
        stats.ms.push_back(player.Frame(f, &failed));
        stats.failedFrames += failed ? 1 : 0;
        // Must run before the next Frame, which renders into the same picture. Its cost stays out
        // of the timings, as Frame measures itself.
        RunChecks(player, f, checks, &next, stats);
        TrackPeaks(stats);
        if (f + 1 == twoSeconds) stats.afterTwoSeconds = ReadUsage();
    }
    stats.atEnd = ReadUsage();
    // A plan shorter than two seconds never reaches the reading in the loop, so it takes the final
    // one.
    if (plan.frames < twoSeconds) stats.afterTwoSeconds = stats.atEnd;
    return stats;
}

PacedStats PlayPaced(Player& player, const TimelinePlan& plan, std::int32_t frames) {
    PacedStats stats;
    stats.frames = std::min(frames, plan.frames);
    const double period = 1000.0 / plan.Fps();
    std::vector<double> ms;
    player.Seek(0);
    const auto start = Clock::now();
    for (std::int32_t f = 0; f < stats.frames; ++f) {
        // Start times are counted from the common start, not from the previous frame, so one slow
        // frame does not shift the schedule and later ones can catch up.
        std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(f * period));
        bool failed = false;
        ms.push_back(player.Frame(f, &failed));
        stats.failedFrames += failed ? 1 : 0;
        // At 30 fps frame 10 is due by 366.7 ms. It counts as late only when it ends after 400 ms,
        // a whole period beyond that, while the maximum also records smaller delays.
        const double late = MsSince(start) - (f + 1) * period;  // after the frame was due on screen
        stats.maxLateMs = std::max(stats.maxLateMs, late);
        stats.late += late > period ? 1 : 0;
    }
    stats.ms = Summarise(std::move(ms));
    return stats;
}

}  // namespace tlbench
