// The model read from the JSON objects, one function per schema. Each error names the
// object it was found in (its schema's role and its name) and what was wrong.
#include "OtioParse.h"
#include <cmath>
#include <sstream>
#include "OtioJson.h"
#include "OtioSchema.h"

namespace moxhost::otio {
namespace {

using rapidjson::Value;

// Walks the JSON from Root down through ReadItem and ReadChildren, which call each other, and
// writes straight into a Timeline it does not own. A step that fails goes through Fail, which
// fills error and returns false, and its callers return that false at once. So error holds the
// first cause, and the timeline may be left half filled.
class Reader {
public:
    explicit Reader(Timeline* timeline) : timeline_(timeline) {}
    bool Root(const Value& root);
    std::string error;

private:
    bool Fail(const std::string& where, const std::string& what) {
        error = where.empty() ? what : where + ": " + what;
        return false;
    }
    // Some callers, such as Root, ReadRange and ReadChildren, come here before IsObject has been
    // tested, so TextOf has to accept values of any JSON type.
    SchemaInfo SchemaOf(const Value& object) { return LookUpSchema(TextOf(object, "OTIO_SCHEMA")); }
    bool Unexpected(const SchemaInfo& info, const std::string& where, const char* expected);
    bool ReadTime(const Value* value, const std::string& field, const std::string& where, Time* time);
    bool ReadRange(const Value* value, const std::string& field, const std::string& where, std::optional<Range>* range);
    bool ReadItem(const Value& object, const SchemaInfo& info, int depth, const std::string& parent, Item* item);
    bool ReadCommon(const Value& object, const std::string& where, Item* item);
    bool ReadChildren(const Value& object, const std::string& where, int depth, Item* item);
    bool ReadClip(const Value& object, const SchemaInfo& info, const std::string& where, Item* item);
    bool ReadReference(const Value& ref, const std::string& where, Item* item);
    bool ReadTransition(const Value& object, const std::string& where, Item* item);
    void ReadEffects(const Value& object, Item* item);
    void CountMetadata(const Value& object) {
        const Value* metadata = Member(object, "metadata");
        if (!metadata || !metadata->IsObject() || metadata->MemberCount() == 0) return;
        // The test uses the count before the increment, so only the first such object gives its
        // name. Parents are counted before their children.
        if (timeline_->metadataObjects++ == 0) timeline_->firstMetadata = TextOf(object, "name", "(unnamed)");
    }

    Timeline* timeline_;
};

// Times past a thousand years are no edit's: frame counts of them overflow.
constexpr double kLongestSeconds = 1000.0 * 365 * 24 * 3600;

// A stream prints six significant digits, so 24000/1001 shows as 23.976.
std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string Describe(const char* role, const std::string& name) { return std::string(role) + " \"" + name + "\""; }

bool Reader::Unexpected(const SchemaInfo& info, const std::string& where, const char* expected) {
    // The order matters: an object without a schema has no text to quote, and the last line is
    // left for a known schema in the wrong place, such as a Gap where a TimeRange belongs.
    if (info.text.empty())
        return Fail(where, std::string("an object without OTIO_SCHEMA where ") + expected + " belongs");
    if (info.schema == Schema::TooNew)
        return Fail(where, "schema \"" + info.text + "\" is newer than this reader knows (" + info.name + "." +
                               std::to_string(info.newest) + ")");
    if (info.schema == Schema::Unknown) return Fail(where, "unknown schema \"" + info.text + "\"");
    return Fail(where, "\"" + info.text + "\" where " + expected + " belongs");
}

bool Reader::ReadTime(const Value* value, const std::string& field, const std::string& where, Time* time) {
    if (!value || !value->IsObject()) return Fail(where, field + " is no RationalTime");
    const SchemaInfo info = SchemaOf(*value);
    // A missing schema is let through as long as rate and value are there; only a different one is
    // refused.
    if (!info.text.empty() && info.schema != Schema::RationalTime) return Unexpected(info, where, "a RationalTime");
    const Value* rate = Member(*value, "rate");
    const Value* count = Member(*value, "value");
    if (!rate || !rate->IsNumber() || !count || !count->IsNumber())
        return Fail(where, field + ": a RationalTime needs a numeric rate and value");
    time->rate = rate->GetDouble();
    time->value = count->GetDouble();
    // This has to hold before Seconds() divides by the rate. The sign tests that ReadRange and
    // ReadTransition make on value alone also rely on a positive rate.
    if (!std::isfinite(time->rate) || time->rate <= 0)
        return Fail(where, field + ": RationalTime with rate " + Number(time->rate) + " (must be above 0)");
    if (!std::isfinite(time->value)) return Fail(where, field + ": RationalTime with a value that is no number");
    // Negative times pass here; ReadRange and ReadTransition refuse them where a length is meant.
    // A quotient that overflows to infinity is caught by this test too.
    if (std::fabs(time->Seconds()) > kLongestSeconds)
        return Fail(where, field + ": RationalTime of " + Number(time->Seconds()) + " s (at most " +
                               Number(kLongestSeconds) + " s either way)");
    return true;
}

bool Reader::ReadRange(const Value* value, const std::string& field, const std::string& where,
                       std::optional<Range>* range) {
    range->reset();
    // An absent or null range is no error: the empty optional says that the file gave none.
    if (!value || value->IsNull()) return true;
    const SchemaInfo info = SchemaOf(*value);
    if (!value->IsObject() || (!info.text.empty() && info.schema != Schema::TimeRange))
        return Unexpected(info, where, "a TimeRange");
    // Filled aside and stored only once both times have passed, so a failed read leaves *range
    // empty. Start and duration keep their own rates, which may differ.
    Range read;
    if (!ReadTime(Member(*value, "start_time"), field + ".start_time", where, &read.start)) return false;
    if (!ReadTime(Member(*value, "duration"), field + ".duration", where, &read.duration)) return false;
    if (read.duration.value < 0) return Fail(where, field + " has a negative duration");
    *range = read;
    return true;
}

bool Reader::ReadCommon(const Value& object, const std::string& where, Item* item) {
    const Value* enabled = Member(object, "enabled");
    // Only an explicit false disables an item; an absent or non-boolean value counts as enabled.
    item->enabled = !enabled || !enabled->IsBool() || enabled->GetBool();
    const Value* markers = Member(object, "markers");
    if (markers && markers->IsArray()) item->markers = markers->Size();
    CountMetadata(object);
    ReadEffects(object, item);
    return ReadRange(Member(object, "source_range"), "source_range", where, &item->sourceRange);
}

// Time effects change a clip's speed; every other effect is named for a note.
void Reader::ReadEffects(const Value& object, Item* item) {
    const Value* effects = Member(object, "effects");
    if (!effects || !effects->IsArray()) return;
    for (const Value& effect : effects->GetArray()) {
        const SchemaInfo info = SchemaOf(effect);
        const Value* scalar = Member(effect, "time_scalar");
        const bool numeric = scalar && scalar->IsNumber() && std::isfinite(scalar->GetDouble());
        // A freeze sets the speed without looking at its time_scalar. Otherwise speed is a product
        // starting at 1: warps of 2 and 0.5 cancel out, a negative scalar turns the sign, and
        // after a freeze the product stays 0 whatever warps follow.
        if (info.schema == Schema::FreezeFrame) {
            item->speed = 0;
        } else if (info.schema == Schema::LinearTimeWarp && numeric) {
            item->speed *= scalar->GetDouble();
        } else {
            // A LinearTimeWarp without a finite number lands here too. It is named by effect_name,
            // else by its schema text, else "unnamed".
            const std::string kind = TextOf(effect, "effect_name");
            item->ignoredEffects.push_back(kind.empty() ? (info.text.empty() ? "unnamed" : info.text) : kind);
        }
    }
}

bool Reader::ReadReference(const Value& ref, const std::string& where, Item* item) {
    if (ref.IsNull()) return true;
    const SchemaInfo info = SchemaOf(ref);
    static constexpr struct {
        Schema schema;
        MediaKind kind;
    } kKinds[] = {{Schema::ExternalReference, MediaKind::External},
                  {Schema::MissingReference, MediaKind::Missing},
                  {Schema::GeneratorReference, MediaKind::Generator},
                  {Schema::ImageSequenceReference, MediaKind::ImageSequence}};
    // A schema outside the table ends in an error, not in a clip without media.
    for (const auto& row : kKinds) {
        if (row.schema != info.schema) continue;
        item->media = row.kind;
        item->url = TextOf(ref, "target_url");
        CountMetadata(ref);
        return ReadRange(Member(ref, "available_range"), "available_range", where, &item->available);
    }
    return Unexpected(info, where, "a media reference");
}

bool Reader::ReadClip(const Value& object, const SchemaInfo& info, const std::string& where, Item* item) {
    item->kind = ItemKind::Clip;
    const Value* refs = Member(object, "media_references");
    // From version 2 on a clip can hold several references by key and name the active one; without
    // that map it falls back to the single media_reference. A key that is not in the map is no
    // error: media stays None.
    if (info.version >= 2 && refs && refs->IsObject()) {
        const std::string key = TextOf(object, "active_media_reference_key", "DEFAULT_MEDIA");
        const Value* active = Member(*refs, key.c_str());
        return !active || ReadReference(*active, where, item);
    }
    const Value* ref = Member(object, "media_reference");
    return !ref || ReadReference(*ref, where, item);
}

bool Reader::ReadTransition(const Value& object, const std::string& where, Item* item) {
    item->kind = ItemKind::Transition;
    item->transitionType = TextOf(object, "transition_type");
    // Counted here because ReadItem sends transitions past ReadCommon; their enabled flag,
    // markers, effects and source_range are therefore not read.
    CountMetadata(object);
    if (!ReadTime(Member(object, "in_offset"), "in_offset", where, &item->inOffset)) return false;
    if (!ReadTime(Member(object, "out_offset"), "out_offset", where, &item->outOffset)) return false;
    if (item->inOffset.value < 0 || item->outOffset.value < 0) return Fail(where, "a transition's offset is negative");
    return true;
}

bool Reader::ReadChildren(const Value& object, const std::string& where, int depth, Item* item) {
    // Bounds the recursion. The top Stack has depth 1 and its tracks depth 2; a Stack or Track at
    // 64 is still read, one at 65 is refused. Clips do not come through here, so they may sit one
    // level below the deepest Track.
    if (depth > kMaxNesting)
        return Fail(where, "Stacks and Tracks nested " + std::to_string(depth) + " deep (at most " +
                               std::to_string(kMaxNesting) + ")");
    const Value* children = Member(object, "children");
    if (!children || children->IsNull()) return true;
    if (!children->IsArray()) return Fail(where, "children is no list");
    item->children.reserve(children->Size());
    for (const Value& child : children->GetArray()) {
        const SchemaInfo info = SchemaOf(child);
        // The child is filled in place. The pointer to back() stays valid during the call because
        // deeper levels append only to their own lists.
        item->children.emplace_back();
        if (!ReadItem(child, info, depth + 1, where, &item->children.back())) return false;
    }
    return true;
}

bool Reader::ReadItem(const Value& object, const SchemaInfo& info, int depth, const std::string& parent, Item* item) {
    item->name = TextOf(object, "name");
    static constexpr struct {
        Schema schema;
        const char* role;
    } kRoles[] = {{Schema::Clip, "clip"},
                  {Schema::Gap, "gap"},
                  {Schema::Transition, "transition"},
                  {Schema::Track, "track"},
                  {Schema::Stack, "stack"}};
    const char* role = nullptr;
    for (const auto& row : kRoles)
        if (row.schema == info.schema) role = row.role;
    // The error is placed at the parent, since what was found has no role to describe it by.
    if (!role || !object.IsObject()) return Unexpected(info, parent, "an item");
    const std::string where = Describe(role, item->name);
    if (info.schema == Schema::Transition) return ReadTransition(object, where, item);
    if (!ReadCommon(object, where, item)) return false;
    switch (info.schema) {
        case Schema::Clip: return ReadClip(object, info, where, item);
        case Schema::Gap: item->kind = ItemKind::Gap; return true;
        case Schema::Track: {
            item->kind = ItemKind::Track;
            item->trackKindName = TextOf(object, "kind", "Video");
            // A track without a kind is taken as video. The comparison is case-sensitive, so
            // "video" becomes Other.
            item->trackKind = item->trackKindName == "Video"   ? TrackKind::Video
                              : item->trackKindName == "Audio" ? TrackKind::Audio
                                                               : TrackKind::Other;
            return ReadChildren(object, where, depth, item);
        }
        // Only a Stack gets this far: the role table let five schemas through, and transitions
        // have already returned.
        default: item->kind = ItemKind::Stack; return ReadChildren(object, where, depth, item);
    }
}

bool Reader::Root(const Value& root) {
    const SchemaInfo info = SchemaOf(root);
    if (info.schema != Schema::Timeline || !root.IsObject()) return Unexpected(info, "", "a Timeline");
    timeline_->name = TextOf(root, "name");
    CountMetadata(root);
    const std::string where = Describe("timeline", timeline_->name);
    const Value* start = Member(root, "global_start_time");
    if (start && !start->IsNull()) {
        timeline_->globalStart.emplace();
        if (!ReadTime(start, "global_start_time", where, &*timeline_->globalStart)) return false;
    }
    timeline_->tracks.kind = ItemKind::Stack;
    const Value* tracks = Member(root, "tracks");
    // A timeline without tracks is valid and reads as an empty Stack, which is why the kind is set
    // beforehand.
    if (!tracks || tracks->IsNull()) return true;
    const SchemaInfo stack = SchemaOf(*tracks);
    // ReadItem would accept any kind of item, so a lone Clip or Track has to be turned away first.
    if (stack.schema != Schema::Stack) return Unexpected(stack, where, "the tracks' Stack");
    return ReadItem(*tracks, stack, 1, where, &timeline_->tracks);
}

}  // namespace

bool ReadTimeline(const rapidjson::Value& root, Timeline* timeline, std::string* error) {
    // Expects a fresh Timeline: children are appended and metadata is counted on top of what it
    // already holds.
    Reader reader(timeline);
    if (reader.Root(root)) return true;
    *error = reader.error;
    return false;
}

}  // namespace moxhost::otio
