// The test helpers: texts, folders, facts, plan evaluation.
#include "OtioTestSupport.h"
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace otiotest {
namespace {

// Builds timeline texts from small JSON strings, answers the reader's probes from a table, and
// works out from the finished plan what an output frame shows or plays. A test fills Folder and
// Media first; ReadText then writes the text to disk and runs ReadOtio, whose probe callback looks
// facts up by bare file name. PictureAt and SoundAt evaluate the plan afterwards: Covering picks
// the clips at a frame and FrameOf finds the frame within the file. They need the Media used for
// the read, because file rates and lengths come from its table.
std::string Number(double value) {
    std::ostringstream out;
    // 17 significant digits carry a double through text unchanged. The stream's default of 6 would
    // turn 29.97002997 into 29.97.
    out.precision(17);
    out << value;
    return out.str();
}

// An empty list gives an empty string, so a track without children gets a valid "children":[].
std::string Join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (!out.empty()) out += ',';
        out += piece;
    }
    return out;
}

// Escapes the quote and the backslash, so C:\media becomes C:\\media in the text. Control
// characters pass through as they are, and JSON does not allow them raw, so names must not hold
// any.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Both casts are needed: as integers, 30000/1001 would be 29. The denominator must not be 0.
double Rate(const MoxRational& rate) { return static_cast<double>(rate.num) / static_cast<double>(rate.den); }

// The source frame clip shows at output frame f (which it covers).
std::int64_t FrameOf(const moxhost::EditClip& clip, const Media& media, double outputRate, std::int64_t f) {
    // k counts output frames from the clip's own start; the caller has checked that it lies within
    // the clip.
    const std::int64_t k = f - clip.position;
    // The first holdIn frames repeat the clip's first source frame. With in 0 and holdIn 2 the
    // clip shows 0, 0, 0, 1: two held frames, then motion from 0.
    if (k < clip.holdIn) return clip.in;
    // The last holdOut frames repeat the file's last frame, 29 for a file of 30. A freeze (speed
    // 0) is left out, as it has to stay on clip.in to its end.
    if (clip.speed != 0 && k >= clip.length - clip.holdOut) return media.FramesOf(NameOf(clip.path)) - 1;
    // Source frames per output frame: a 24 fps file at normal speed on a 25 fps output gives 0.96.
    const double v = clip.speed * Rate(media.RateOf(NameOf(clip.path))) / outputRate;
    // Motion starts after the held frames, hence k - holdIn. The small addend keeps a product that
    // lands just under a whole number from being floored one frame too low. At 0.96, k 25 gives 24
    // and k 26 gives 24.96, so source frame 24 shows twice.
    return clip.in + static_cast<std::int64_t>(std::floor(static_cast<double>(k - clip.holdIn) * v + 1e-6));
}

// Clips cover a half-open span: position 5 and length 5 cover 5 to 9, so neighbours do not both
// claim the cut. The pointers lead into plan.clips and last as long as that vector is unchanged.
std::vector<const moxhost::EditClip*> Covering(const moxhost::EditPlan& plan, std::int64_t f, bool sound) {
    std::vector<const moxhost::EditClip*> found;
    for (const moxhost::EditClip& clip : plan.clips)
        if ((sound ? clip.audio : clip.video) && clip.position <= f && f < clip.position + clip.length)
            found.push_back(&clip);
    // Lowest level first, then earliest position. PictureAt relies on this to find the top level
    // at the back.
    std::stable_sort(found.begin(), found.end(), [](auto* a, auto* b) {
        return a->level != b->level ? a->level < b->level : a->position < b->position;
    });
    return found;
}

}  // namespace

std::string Time(double value, double rate) {
    return R"({"OTIO_SCHEMA":"RationalTime.1","rate":)" + Number(rate) + R"(,"value":)" + Number(value) + "}";
}

std::string Range(double start, double duration, double rate) {
    return R"({"OTIO_SCHEMA":"TimeRange.1","start_time":)" + Time(start, rate) + R"(,"duration":)" +
           Time(duration, rate) + "}";
}

std::string NoRange() { return "null"; }

// The url is escaped for JSON but not as a URL, so tests control its exact spelling.
std::string External(const std::string& url, double availableStart, double availableDuration, double rate) {
    return R"({"OTIO_SCHEMA":"ExternalReference.1","metadata":{},"name":"","target_url":)" + Quoted(url) +
           R"(,"available_range":)" + Range(availableStart, availableDuration, rate) + "}";
}

// reference and range go in as raw JSON, which is how NoRange() yields a real null and not a
// string.
std::string Clip(const std::string& name, const std::string& reference, const std::string& range,
                 const std::string& extra) {
    // The extra members come first: of two members of one name, the first is read.
    return R"({"OTIO_SCHEMA":"Clip.2",)" + (extra.empty() ? "" : extra + ",") + R"("name":)" + Quoted(name) +
           R"(,"metadata":{},"source_range":)" + range +
           R"(,"effects":[],"markers":[],"enabled":true,"media_references":{"DEFAULT_MEDIA":)" + reference +
           R"(},"active_media_reference_key":"DEFAULT_MEDIA"})";
}

std::string ClipV1(const std::string& name, const std::string& reference, const std::string& range) {
    return R"({"OTIO_SCHEMA":"Clip.1","name":)" + Quoted(name) + R"(,"source_range":)" + range +
           R"(,"media_reference":)" + reference + "}";
}

std::string Gap(double duration, double rate) {
    return R"({"OTIO_SCHEMA":"Gap.1","name":"","source_range":)" + Range(0, duration, rate) + "}";
}

std::string Transition(const std::string& type, double in, double out, double rate) {
    return R"({"OTIO_SCHEMA":"Transition.1","name":"fade","metadata":{},"transition_type":)" + Quoted(type) +
           R"(,"in_offset":)" + Time(in, rate) + R"(,"out_offset":)" + Time(out, rate) + "}";
}

std::string Track(const std::string& kind, const std::vector<std::string>& children, const std::string& extra) {
    return R"({"OTIO_SCHEMA":"Track.1",)" + (extra.empty() ? "" : extra + ",") + R"("name":"track","kind":)" +
           Quoted(kind) + R"(,"source_range":null,"children":[)" + Join(children) + "]}";
}

// Here extra follows the name but precedes the children, so it can replace the children and not
// the name.
std::string Stack(const std::vector<std::string>& children, const std::string& extra) {
    return R"({"OTIO_SCHEMA":"Stack.1","name":"stack",)" + (extra.empty() ? "" : extra + ",") + R"("children":[)" +
           Join(children) + "]}";
}

std::string Timeline(const std::string& stack, const std::string& globalStart) {
    return R"({"OTIO_SCHEMA":"Timeline.1","name":"edit","metadata":{},"global_start_time":)" + globalStart +
           R"(,"tracks":)" + stack + "}";
}

Folder::Folder() {
    // The process id keeps test programs running side by side apart; the counter does so for
    // folders within one process.
    static std::atomic<int> serial{0};
    root_ = std::filesystem::temp_directory_path() /
            ("otio_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
}

Folder::~Folder() {
    // With an error code, remove_all reports a failed removal instead of throwing, which in a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

// Forward slashes on any platform, so results compare as text. name should be relative: an
// absolute one would replace the root.
std::string Folder::Path(const std::string& name) const { return (root_ / name).generic_string(); }

std::string Folder::Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // anyone reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path.generic_string();
}

// The table's key drops the folder part: "elsewhere/x.mov" is stored as x.mov. Two files of one
// name share an entry, and the later call replaces the earlier.
void Media::Video(const Folder& folder, const std::string& name, MoxRational rate, std::int64_t frames) {
    folder.Write(name, "");
    moxhost::OtioMediaFacts file;
    file.hasVideo = file.hasAudio = true;
    file.rate = rate;
    file.frames = frames;
    file.width = 640;
    file.height = 360;
    facts[NameOf(name)] = file;
}

void Media::Sound(const Folder& folder, const std::string& name, std::int64_t frames) {
    folder.Write(name, "");
    moxhost::OtioMediaFacts file;
    file.hasAudio = true;
    file.frames = frames;
    facts[NameOf(name)] = file;
}

moxhost::OtioOptions Media::Options() {
    moxhost::OtioOptions options;
    // Captures this, so the Media object must stay in place for as long as the options are used.
    options.probe = [this](const std::string& path, moxhost::OtioMediaFacts* out, std::string* error) {
        // Recorded before the lookup, so failed probes are listed too.
        probed.push_back(path);
        const auto it = facts.find(NameOf(path));
        if (it == facts.end()) {
            *error = "no such media in the test's table";
            return false;
        }
        *out = it->second;
        return true;
    };
    return options;
}

std::int64_t Media::FramesOf(const std::string& file) const {
    const auto it = facts.find(file);
    return it == facts.end() ? 0 : it->second.frames;
}

// A file outside the table counts as 25/1, which keeps FrameOf away from a zero denominator.
MoxRational Media::RateOf(const std::string& file) const {
    const auto it = facts.find(file);
    return it == facts.end() ? MoxRational{25, 1} : it->second.rate;
}

// Each call overwrites edit.otio in the folder. Relative targets are looked up beside it, which is
// why files registered in the same folder are found.
Result ReadText(const Folder& folder, const std::string& text, const moxhost::OtioOptions& options) {
    Result result;
    result.ok = moxhost::ReadOtio(folder.Write("edit.otio", text), options, &result.plan, &result.error);
    return result;
}

// media is not const because probing appends to probed; the list grows over several reads.
Result ReadText(const Folder& folder, Media& media, const std::string& text) {
    return ReadText(folder, text, media.Options());
}

std::string FileUrl(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = path.empty() || path[0] != '/' ? "file://localhost/" : "file://localhost";
    for (const char c : path) {
        // A plain char may be negative for UTF-8 bytes, which isalnum does not accept and which
        // would index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = std::isalnum(byte) || c == '/' || c == '.' || c == '_' || c == '-';
        url += plain ? std::string(1, c) : std::string("%") + kHex[byte >> 4] + kHex[byte & 15];
    }
    return url;
}

// The texts must all occur in one and the same note; matches spread over several notes do not
// count.
bool HasNote(const moxhost::EditPlan& plan, const std::vector<std::string>& texts) {
    for (const std::string& note : plan.notes) {
        bool all = note.rfind("export: note: ", 0) == 0;
        for (const std::string& text : texts) all = all && note.find(text) != std::string::npos;
        if (all) return true;
    }
    return false;
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string PictureAt(const moxhost::EditPlan& plan, const Media& media, std::int64_t f) {
    const auto found = Covering(plan, f, false);
    if (found.empty()) return "black";
    // Covering sorts upwards, so the last clip is on the top level. Anything below it is hidden,
    // even during a cross-fade.
    const std::int32_t level = found.back()->level;
    const auto shown = [&](const moxhost::EditClip* clip) {
        return NameOf(clip->path) + ":" + std::to_string(FrameOf(*clip, media, Rate(plan.fps), f));
    };
    // On the top level, a clip inside its cross-fade mixes with the other clip there.
    const moxhost::EditClip* incoming = nullptr;
    const moxhost::EditClip* other = nullptr;
    for (const moxhost::EditClip* clip : found) {
        if (clip->level != level) continue;
        // A clip is incoming during its first crossIn frames: with position 10 and crossIn 5, that
        // is frames 10 to 14.
        if (clip->crossIn > f - clip->position)
            incoming = clip;
        else
            other = clip;
    }
    if (incoming && other) return shown(other) + ">" + shown(incoming);
    // One of the two is set, since level was taken from a clip in found. An incoming clip with no
    // partner is shown alone.
    return shown(incoming ? incoming : other);
}

// Unlike the picture, sound is not hidden by higher levels: each sounding clip that covers the
// frame is listed.
std::string SoundAt(const moxhost::EditPlan& plan, const Media& media, std::int64_t f) {
    std::string out;
    for (const moxhost::EditClip* clip : Covering(plan, f, true)) {
        if (!out.empty()) out += '+';
        out += NameOf(clip->path) + ":" + std::to_string(FrameOf(*clip, media, Rate(plan.fps), f));
    }
    return out.empty() ? "silence" : out;
}

}  // namespace otiotest
