// The part of an interchange timeline the reader renders, as plain values: what the JSON
// parser fills and the flattener walks. Times stay in the file's own rates until flattening.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moxhost::otio {

/// A point or a length of time: value frames at rate frames a second (rate > 0).
struct Time {
    double value = 0;
    double rate = 1;
    double Seconds() const { return value / rate; }
};

struct Range {
    Time start;
    Time duration;
    double StartSeconds() const { return start.Seconds(); }
    double EndSeconds() const { return start.Seconds() + duration.Seconds(); }
};

enum class ItemKind { Clip, Gap, Transition, Track, Stack };
enum class TrackKind { Video, Audio, Other };
/// What a clip's active media reference is.
enum class MediaKind { External, Missing, Generator, ImageSequence, None };

struct Item {
    ItemKind kind = ItemKind::Gap;
    std::string name;
    bool enabled = true;
    std::optional<Range> sourceRange;
    std::int64_t markers = 0;  // markers on the item (ignored)

    // Clip: its active media reference; speed is the product of its time effects.
    MediaKind media = MediaKind::None;
    std::string url;  // an ExternalReference's target_url, as written
    std::optional<Range> available;
    double speed = 1.0;
    std::vector<std::string> ignoredEffects;  // effect kinds not applied

    // Transition.
    std::string transitionType;
    Time inOffset, outOffset;

    // Track and Stack.
    TrackKind trackKind = TrackKind::Video;
    std::string trackKindName;  // as written, for notes
    std::vector<Item> children;
};

struct Timeline {
    std::string name;
    std::optional<Time> globalStart;
    Item tracks;                       // the top Stack
    std::int64_t metadataObjects = 0;  // objects with non-empty metadata (ignored)
    std::string firstMetadata;         // the name of the first of them
};

}  // namespace moxhost::otio
