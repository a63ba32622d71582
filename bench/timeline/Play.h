// Driving a built timeline frame by frame as `moxhost export` does (Prepare, Render,
// Advance on the top timeline's video render, then on its audio render; no encoding),
// unpaced and paced at the timeline's rate, with the picture of every clip checked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Build.h"

namespace tlbench {

/// The top timeline's two renders and their target frames.
class Player {
public:
    Player(const TimelinePlan& plan, const Built& built);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Ok() const { return m_video && m_audio && m_picture; }
    /// Seeks both renders to `frame`.
    bool Seek(std::int32_t frame);
    /// Renders `frame` (where both renders stand) and advances them: video, then audio.
    /// `failed` when a result failed or the top timeline names a failed clip afterwards.
    double Frame(std::int32_t frame, bool* failed);
    /// The top's video frame as last rendered.
    IMoxFrame* Picture() const { return m_picture.Get(); }
    /// The first failure seen (results or the failed-clip keys).
    const std::string& FirstFailure() const { return m_firstFailure; }
    /// Frames that failed so far, in every kind of play.
    std::int64_t FailedFrames() const { return m_failedFrames; }

private:
    void NoteFailure(std::int32_t frame, const std::string& what);
    double m_fps;
    CMoxComPtr<IMoxProperties> m_top;
    CMoxComPtr<IMoxRender> m_video, m_audio;
    CMoxComPtr<IMoxFrame> m_picture;
    std::string m_firstFailure;
    std::int64_t m_failedFrames = 0;
};

/// A frame whose picture tells whether a clip shows its own file: alone at its first
/// frame after any crossfade, or half-way through its crossfade from the clip before.
struct PictureCheck {
    std::int32_t frame;
    std::int32_t colour;
    std::int32_t fromColour;  // -1: the clip alone
    double progress;          // of the crossfade at this frame
    std::int32_t fileFrame;   // the file's frame the clip shows alone there
};
std::vector<PictureCheck> ChecksOf(const TimelinePlan& plan);

enum class Seen { kExpected, kOtherPicture, kOtherFrame };
/// Whether the picture shows what `check` expects: the file's colour (or the mix of the
/// two files' colours half-way through a crossfade), and alone the file's frame number.
Seen PictureMatches(IMoxFrame* picture, const PictureCheck& check);

struct Summary {
    double mean = 0, p99 = 0, max = 0;
};
Summary Summarise(std::vector<double> ms);

struct PlayStats {
    std::vector<double> ms;  // per frame, video + audio
    std::int64_t failedFrames = 0;
    std::int32_t wrongClips = 0, checkedClips = 0, wrongMixes = 0, checkedMixes = 0;
    std::int32_t wrongFrames = 0;  // clips showing their file, but not the frame their trim starts at
    Usage afterTwoSeconds, atEnd;
    std::int32_t peakThreads = 0, peakDescriptors = 0;
};
/// Plays every frame of the timeline as fast as it renders.
PlayStats PlayUnpaced(Player& player, const TimelinePlan& plan);

struct PacedStats {
    std::int32_t frames = 0, late = 0, failedFrames = 0;
    double maxLateMs = 0;
    Summary ms;
};
/// Plays the first `frames` frames at the timeline's rate: frame f is started at its
/// slot (f / fps after the first) and shown at the next; late when it is done more than
/// one frame after that.
PacedStats PlayPaced(Player& player, const TimelinePlan& plan, std::int32_t frames);

}  // namespace tlbench
