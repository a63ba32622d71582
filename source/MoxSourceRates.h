// The two clocks of a source clip: the file's frame rate and the rate its timeline
// renders at. When they differ, render frame n shows the file at time n / render rate.
#pragma once
#include <cstdint>
#include "mox/MoxCommon.h"
#include "mox/MoxTypes.h"

namespace moxsource {

/// Whether two rates differ by more than 1e-4 of the larger: the published 2997003/100000
/// and 30000/1001 are the same rate. An unusable rate (0/1, negative, NaN) differs from none.
bool RatesDiffer(const MoxRational& a, const MoxRational& b);

/// The frame at rate `to` that is shown at the start time of frame n at rate `from`.
std::int32_t FrameAtTimeOf(std::int32_t n, double from, double to);

/// The first frame at rate `to` whose time shows frame k of rate `from` or a later one:
/// frames [0, k) of `from` last as long as frames [0, result) of `to`.
std::int32_t FirstFrameShowing(std::int32_t k, double from, double to);

/// A range of frames at rate `from` as the frames at rate `to` covering the same span of time.
MoxRange RangeAtRate(const MoxRange& range, double from, double to);

struct MoxSourceRates {
    MoxRational source{0, 1};  // kSource_Framerate: the file's clock
    MoxRational render{0, 1};  // kRender_Framerate: the clock the timeline counts in

    bool Maps() const { return RatesDiffer(source, render); }
    /// The clock the render's frame numbers count in: the render rate when it maps,
    /// otherwise the file's (exactly as if no render rate were set).
    double Fps() const { return MoxFps(Maps() ? render : source); }
    double SourceFps() const { return MoxFps(source); }
    /// The file's frame shown at render frame n.
    std::int32_t SourceFrameOf(std::int32_t n) const { return Maps() ? FrameAtTimeOf(n, Fps(), SourceFps()) : n; }
    /// Render frames that show the file's first `frames` frames.
    std::int32_t RenderFrames(std::int32_t frames) const {
        return Maps() ? FirstFrameShowing(frames, SourceFps(), Fps()) : frames;
    }
};

}  // namespace moxsource
