// Source frames run in + k * v for output frame k of a clip (v: source frames per output
// frame). Where that leaves the file, a picture holds the edge frame (EditClip::holdIn
// before, EditClip::holdOut after: one clip, so that a cross-fade into the next clip mixes
// over all of it) and a sound is cut to the file.
#include "OtioClipPlace.h"
#include <algorithm>
#include "OtioRates.h"

namespace moxhost::otio {
namespace {

// The smallest k in [low, high) for which the (monotonic) test holds; high when none.
template <typename Test>
std::int64_t FirstWhere(std::int64_t low, std::int64_t high, Test test) {
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (test(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

struct Run {
    double in0 = 0;          // the source frame (fractional) at output frame 0 of the clip
    double v = 1;            // source frames per output frame
    std::int64_t last = -1;  // the file's last frame; -1: unknown
    std::int64_t Shown(std::int64_t k) const { return FrameFloor(in0 + static_cast<double>(k) * v); }
    bool Before(std::int64_t k) const { return v > 0 ? Shown(k) < 0 : Shown(k) > last; }
    bool After(std::int64_t k) const { return v > 0 ? Shown(k) > last : Shown(k) < 0; }
    std::int64_t HeadEdge() const { return v > 0 ? 0 : last; }
    std::int64_t TailEdge() const { return v > 0 ? last : 0; }
};

void PlacePicture(EditClip clip, const Run& run, const std::string& name, NoteList* notes, std::vector<EditClip>* out) {
    const std::int64_t len = clip.length;
    if (run.last < 0 || run.v == 0) {
        const std::int64_t shown = run.Shown(0);
        clip.in = run.last < 0 ? std::max<std::int64_t>(0, shown) : std::clamp<std::int64_t>(shown, 0, run.last);
        if (run.last >= 0 && clip.in != shown)
            notes->Add("edge frame held where the media has no frames", "clip", name);
        out->push_back(clip);
        return;
    }
    const std::int64_t headEnd = FirstWhere(0, len, [&](std::int64_t k) { return !run.Before(k); });
    const std::int64_t tailStart = FirstWhere(headEnd, len, [&](std::int64_t k) { return run.After(k); });
    if (headEnd > 0 || tailStart < len) notes->Add("edge frame held where the media has no frames", "clip", name);
    if (tailStart == 0) {  // past the media's end throughout: its tail edge held
        clip.in = run.TailEdge();
        clip.speed = 0;
    } else {
        clip.holdIn = headEnd;
        clip.holdOut = len - tailStart;
        clip.in = headEnd < tailStart ? run.Shown(headEnd) : run.HeadEdge();
    }
    out->push_back(clip);
}

void PlaceSound(EditClip clip, const Run& run, const std::string& name, NoteList* notes, std::vector<EditClip>* out) {
    const std::int64_t len = clip.length;
    std::int64_t headEnd = 0, tailStart = len;
    if (run.last >= 0 && run.v != 0) {
        headEnd = FirstWhere(0, len, [&](std::int64_t k) { return !run.Before(k); });
        tailStart = FirstWhere(headEnd, len, [&](std::int64_t k) { return run.After(k); });
    }
    if (headEnd > 0 || tailStart < len) notes->Add("sound cut where the media has none", "clip", name);
    if (tailStart <= headEnd) return;
    clip.position += headEnd;
    clip.length = tailStart - headEnd;
    clip.in = std::max<std::int64_t>(0, run.Shown(headEnd));
    clip.crossIn = std::max<std::int64_t>(0, clip.crossIn - headEnd);
    out->push_back(clip);
}

// The file's own time of its first picture: the available range's start. Without one, a
// clip whose range lies at or past the file's start timecode counts in that timecode (as
// an editor that wrote the range from the file's timecode meant), else from 0.
double FirstPictureSeconds(const Item& item, const OtioMediaFacts& facts, NoteList* notes) {
    if (item.available) return item.available->StartSeconds();
    if (!item.sourceRange || facts.timecodeFrames <= 0) return 0;
    const double timecode = static_cast<double>(facts.timecodeFrames) / RateValue(facts.rate);
    if (item.sourceRange->StartSeconds() < timecode) return 0;
    notes->Add("media without an available_range counted from its start timecode", "clip", NameOf(item));
    return timecode;
}

}  // namespace

void PlaceClip(const ClipShot& shot, const MoxRational& rate, NoteList* notes, std::vector<EditClip>* out) {
    const double from = std::max(shot.start - shot.headExtra, shot.from);
    const double to = std::min(shot.start + shot.duration + shot.tailExtra, shot.to);
    const std::int64_t position = FrameAt(from, rate), end = FrameAt(to, rate);
    if (end <= position) return;
    const Item& item = *shot.item;
    const OtioMediaFacts& facts = shot.media->facts;
    const double mediaRate = RateValue(facts.rate);
    // The file's own time at the clip's start: the source range counted from the file's
    // first picture, which the available range's start names.
    const double availableStart = FirstPictureSeconds(item, facts, notes);
    const double fileStart = (item.sourceRange ? item.sourceRange->StartSeconds() : availableStart) - availableStart;
    const double outputSeconds = static_cast<double>(position) / RateValue(rate);
    Run run;
    run.in0 = (fileStart + (outputSeconds - shot.start) * item.speed) * mediaRate;
    run.v = item.speed * mediaRate / RateValue(rate);
    run.last = facts.frames > 0 ? facts.frames - 1 : -1;
    // A still's one picture is every frame of it, whatever the range or speed says.
    if (facts.still) run = Run{0, 0, -1};

    EditClip clip;
    clip.path = shot.media->path;
    clip.name = item.name;
    clip.level = shot.level;
    clip.position = position;
    clip.length = end - position;
    clip.speed = facts.still ? 1.0 : item.speed;
    clip.video = !shot.sound;
    clip.audio = shot.sound;
    clip.fit = true;
    if (shot.crossSeconds > 0)
        clip.crossIn = std::max<std::int64_t>(
            0, FrameAt(shot.start - shot.headExtra + shot.crossSeconds, rate) - position);
    if (shot.sound)
        PlaceSound(clip, run, NameOf(item), notes, out);
    else
        PlacePicture(clip, run, NameOf(item), notes, out);
}

}  // namespace moxhost::otio
