// The layout walk: a stack lays its children one above another from its own time 0, a
// track one after another; each nested stack or track shows the part of its own time
// its source_range names, which the window its parent gives cuts to.
#include "OtioFlatten.h"
#include <algorithm>
#include <span>
#include "OtioClipPlace.h"
#include "OtioRates.h"
#include "OtioSpans.h"

namespace moxhost::otio {
namespace {

// Levels a plain timeline holds.
constexpr std::int64_t kMaxLevels = 1000000;

/// Where an item's own time lies in the output: own time t at offset + t, seen in [from, to).
struct Place {
    // Inside sets offset to start - span.start, so an item shown from its own second 4 and placed
    // at output second 10 gets offset 6, and its time 4 lands at 6 + 4 = 10.
    double offset = 0;
    double from = 0, to = 0;
};

// Stack hands each child to Layer, which opens a level and passes tracks and lone clips to Items;
// Items places clips and calls back into Stack or itself for nesting. Video and audio collect
// separately, each with levels counted from 1, and only Finish joins them, so it has to run last
// and once.
class Layout {
public:
    Layout(const MediaTable& media, const MoxRational& rate, NoteList* notes)
        : media_(media), rate_(rate), notes_(notes) {}
    void Stack(const Item& stack, const Place& place, TrackKind kind);
    bool Finish(EditPlan* plan, std::string* error);

private:
    // Levels past kMaxLevels fail in Finish; the counts stay far inside 32 bits before.
    std::int32_t NewLevel(TrackKind kind) {
        // Pre-increment makes the first level of either kind 1; an audio level is provisional
        // until Finish lifts it above the video levels.
        return static_cast<std::int32_t>(kind == TrackKind::Audio ? ++audioLevels_ : ++videoLevels_);
    }
    Place Inside(const Place& outer, double start, const Item& item) const;
    void Items(std::span<const Item> items, const Place& place, std::int32_t level, TrackKind kind);
    void Layer(const Item& child, const Place& place, TrackKind kind);
    bool Renders(const Item* item, TrackKind kind) const;
    void Transition(std::span<const Item> items, std::size_t at, TrackKind kind, double* tailOfPrevious,
                    double* headOfNext, double* cross);

    // Held by reference, as notes_ is by pointer: both must outlive the walk.
    const MediaTable& media_;
    MoxRational rate_;
    NoteList* notes_;
    std::int64_t videoLevels_ = 0, audioLevels_ = 0;
    std::vector<EditClip> video_, audio_;
};

const char* RoleOf(const Item& item) { return item.kind == ItemKind::Stack ? "stack" : "track"; }

// With outer window [0, 60), start 10 and a span of 5 seconds from 4, the result is offset 6 and
// window [10, 15). Windows only ever shrink on the way down. One that misses the item ends at or
// before its beginning, and PlaceClip then appends nothing.
Place Layout::Inside(const Place& outer, double start, const Item& item) const {
    const Span span = TrimmedSpan(item, media_);
    return {start - span.start, std::max(outer.from, start), std::min(outer.to, start + span.duration)};
}

// Find gives null for a clip that resolving left as a gap, so offline and missing media fail here
// just as a file without the wanted stream does.
bool Layout::Renders(const Item* item, TrackKind kind) const {
    if (!item || item->kind != ItemKind::Clip || !item->enabled) return false;
    const ClipMedia* file = media_.Find(item);
    return file && (kind == TrackKind::Audio ? file->facts.hasAudio : file->facts.hasVideo);
}

// The transition at items[at] as a cross-fade between the clips beside it: the outgoing one
// plays out_offset past the cut, the incoming one starts in_offset before it.
void Layout::Transition(std::span<const Item> items, std::size_t at, TrackKind kind, double* tailOfPrevious,
                        double* headOfNext, double* cross) {
    const Item& transition = items[at];
    const Item* before = at > 0 ? &items[at - 1] : nullptr;
    const Item* after = at + 1 < items.size() ? &items[at + 1] : nullptr;
    *tailOfPrevious = *headOfNext = *cross = 0;
    const std::string name = NameOf(transition);
    // The three results are already zero, which is what makes this a plain cut. Nested stacks or
    // tracks and a second transition in a row also end here, since Renders accepts clips only.
    if (!before || !after || !Renders(before, kind) || !Renders(after, kind)) {
        notes_->Add("transition beside a gap rendered as a cut", "transition", name);
        return;
    }
    if (transition.transitionType != "SMPTE_Dissolve")
        notes_->Add("transition \"" + transition.transitionType + "\" rendered as a cross-fade", "transition", name);
    double in = transition.inOffset.Seconds(), out = transition.outOffset.Seconds();
    const double longestIn = TrimmedSpan(*before, media_).duration, longestOut = TrimmedSpan(*after, media_).duration;
    // Each overlap is limited by the clip it lies over: in by the outgoing clip, out by the
    // incoming one. With in 2 and out 1 beside clips of 1.5 and 4 seconds, in becomes 1.5, out
    // stays 1 and the cross-fade lasts 2.5.
    if (in > longestIn || out > longestOut) {
        notes_->Add("transition longer than the clips beside it shortened to them", "transition", name);
        in = std::min(in, longestIn);
        out = std::min(out, longestOut);
    }
    *tailOfPrevious = out;
    *headOfNext = in;
    *cross = in + out;
}

void Layout::Items(std::span<const Item> items, const Place& place, std::int32_t level, TrackKind kind) {
    // t is the track's own time so far; head and cross belong to the transition just before the
    // current item. For clips of 5 and 4 seconds with in 1 and out 0.5, the first plays to 5.5,
    // and the second starts at 5 with head 1 and cross 1.5, so it is seen from 4 and fades until
    // 5.5.
    double t = 0, head = 0, cross = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        // A transition takes no time of its own. Skipping it here also leaves head and cross
        // untouched, so they reach the item after it.
        if (item.kind == ItemKind::Transition) continue;
        const double start = place.offset + t;
        // Gaps, disabled items and clips without usable media advance t as well, which keeps
        // everything after them in place.
        const double duration = TrimmedSpan(item, media_).duration;
        t += duration;
        double tail = 0, nextHead = 0, nextCross = 0;
        if (i + 1 < items.size() && items[i + 1].kind == ItemKind::Transition)
            Transition(items, i + 1, kind, &tail, &nextHead, &nextCross);
        if (item.kind == ItemKind::Clip && !item.enabled)
            notes_->Add("disabled clip kept as a gap", "clip", NameOf(item));
        if (item.kind == ItemKind::Clip && Renders(&item, kind)) {
            ClipShot shot{&item, media_.Find(&item),      start, duration, head, tail, cross, place.from, place.to,
                          level, kind == TrackKind::Audio};
            PlaceClip(shot, rate_, notes_, kind == TrackKind::Audio ? &audio_ : &video_);
        } else if (item.kind == ItemKind::Clip && item.enabled && media_.Find(&item)) {
            // Clips with no entry in the media table had their note when the media were resolved;
            // only a file lacking the needed stream is reported here.
            notes_->Add(kind == TrackKind::Audio ? "clip without sound on an audio track rendered as a gap"
                                                 : "clip without a picture on a video track rendered as a gap",
                        "clip", NameOf(item));
        } else if (item.kind == ItemKind::Track || item.kind == ItemKind::Stack) {
            if (!item.enabled) {
                notes_->Add(std::string("disabled ") + RoleOf(item) + " kept as a gap", RoleOf(item), NameOf(item));
            } else if (item.kind == ItemKind::Stack) {
                // The nested stack opens new levels through Layer. They come after this track's
                // level and before those of the tracks above it, because levels are numbered in
                // walk order.
                Stack(item, Inside(place, start, item), kind);
            } else {
                // A nested track of the same kind can share the level: the window from Inside
                // keeps its clips within its own slot. One of the other kind needs a level from
                // the other counter.
                const TrackKind inner = item.trackKind == TrackKind::Other ? kind : item.trackKind;
                Items(item.children, Inside(place, start, item), inner == kind ? level : NewLevel(inner), inner);
            }
        }
        // Without a transition after this item both are zero, which clears the values the item
        // itself used.
        head = nextHead;
        cross = nextCross;
    }
}

// One child of a stack: a layer of its own from the stack's time 0.
void Layout::Layer(const Item& child, const Place& place, TrackKind kind) {
    if (child.kind == ItemKind::Transition) {
        notes_->Add("transition directly in a stack ignored", "transition", NameOf(child));
        return;
    }
    // A disabled clip is let through: Items notes it as a gap, and it still takes up a level.
    if (!child.enabled && child.kind != ItemKind::Clip) {
        notes_->Add(std::string("disabled ") + RoleOf(child) + " skipped", RoleOf(child), NameOf(child));
        return;
    }
    if (child.kind == ItemKind::Stack) return Stack(child, Inside(place, place.offset, child), kind);
    if (child.kind == ItemKind::Track) {
        if (child.trackKind == TrackKind::Other) {
            notes_->Add("track of kind \"" + child.trackKindName + "\" ignored", "track", NameOf(child));
            return;
        }
        Items(child.children, Inside(place, place.offset, child), NewLevel(child.trackKind), child.trackKind);
        return;
    }
    // A lone clip or gap is treated as a track of one item, so it has no neighbours to cross-fade
    // with.
    Items(std::span<const Item>(&child, 1), place, NewLevel(kind), kind);
}

void Layout::Stack(const Item& stack, const Place& place, TrackKind kind) {
    for (const Item& child : stack.children) Layer(child, place, kind);
}

bool Layout::Finish(EditPlan* plan, std::string* error) {
    // Exactly kMaxLevels still passes. The check comes before the audio levels are shifted, so the
    // sums below stay within 32 bits.
    if (videoLevels_ + audioLevels_ > kMaxLevels) {
        *error = "the timeline needs " + std::to_string(videoLevels_ + audioLevels_) + " levels (at most " +
                 std::to_string(kMaxLevels) + ")";
        return false;
    }
    // The shift needs the final video count, hence after the walk: with 3 video levels, audio
    // level 1 becomes 4.
    for (EditClip& clip : audio_) clip.level += static_cast<std::int32_t>(videoLevels_);
    plan->clips = std::move(video_);
    plan->clips.insert(plan->clips.end(), audio_.begin(), audio_.end());
    return true;
}

// How long the output lasts: the top stack's own range, else its longest enabled layer.
double OutputSeconds(const Item& top, const MediaTable& media) {
    // An explicit range wins even when the layers are shorter or longer than it.
    if (top.sourceRange) return top.sourceRange->duration.Seconds();
    double longest = 0;
    for (const Item& child : top.children) {
        // Transitions and tracks of other kinds are left out as in Layer, so something that is not
        // rendered cannot lengthen the output. With no layer left the result is 0.
        const bool shown = child.enabled && child.kind != ItemKind::Transition &&
                           !(child.kind == ItemKind::Track && child.trackKind == TrackKind::Other);
        if (shown) longest = std::max(longest, TrimmedSpan(child, media).duration);
    }
    return longest;
}

const ClipMedia* FirstVideoIn(const Item& item, TrackKind kind, const MediaTable& media) {
    if (!item.enabled) return nullptr;
    if (item.kind == ItemKind::Clip) {
        const ClipMedia* file = media.Find(&item);
        // A file with a picture does not count when its clip is used for sound.
        return kind == TrackKind::Video && file && file->facts.hasVideo ? file : nullptr;
    }
    // A track sets the kind for what it holds; a stack passes on the kind around it.
    const TrackKind inner = item.kind == ItemKind::Track ? item.trackKind : kind;
    for (const Item& child : item.children)
        if (const ClipMedia* found = FirstVideoIn(child, inner, media)) return found;
    return nullptr;
}

}  // namespace

// plan->fps must be set beforehand: both the clip positions and the frame count are computed from
// it.
bool Flatten(const Timeline& timeline, const MediaTable& media, NoteList* notes, EditPlan* plan, std::string* error) {
    const Item& top = timeline.tracks;
    const Span span = TrimmedSpan(top, media);
    const double seconds = OutputSeconds(top, media);
    Layout layout(media, plan->fps, notes);
    // A top range starting at 3600 seconds gives offset -3600, so that moment falls on output
    // second 0. A disabled top stack places no clips, but the plan keeps its length.
    if (top.enabled) layout.Stack(top, {-span.start, 0, seconds}, TrackKind::Video);
    plan->frames = FrameAt(seconds, plan->fps);
    return layout.Finish(plan, error);
}

const ClipMedia* FirstVideoMedia(const Timeline& timeline, const MediaTable& media) {
    return FirstVideoIn(timeline.tracks, TrackKind::Video, media);
}

}  // namespace moxhost::otio
