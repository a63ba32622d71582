// What the interchange reader's tests share: timeline texts built from small pieces, a
// folder of files made for one test, media facts from a table, and an edit plan evaluated
// at an output frame (which file, which of its frames).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "EditPlan.h"
#include "OtioReader.h"

namespace otiotest {

// Pieces of timeline text. Times are frames at rate; lists are comma-joined pieces.
std::string Time(double value, double rate);
std::string Range(double start, double duration, double rate);
std::string External(const std::string& url, double availableStart, double availableDuration, double rate);
std::string NoRange();  // "null"
/// A Clip.2 playing the reference (as its DEFAULT_MEDIA) over the range; extra: members that
/// replace the clip's own ("enabled":false) or add to them.
std::string Clip(const std::string& name, const std::string& reference, const std::string& range,
                 const std::string& extra = "");
/// A Clip.1 with the older media_reference member.
std::string ClipV1(const std::string& name, const std::string& reference, const std::string& range);
std::string Gap(double duration, double rate);
std::string Transition(const std::string& type, double in, double out, double rate);
/// A Track.1 of kind; extra: members that replace its own ("source_range":...) or add to them.
std::string Track(const std::string& kind, const std::vector<std::string>& children, const std::string& extra = "");
std::string Stack(const std::vector<std::string>& children, const std::string& extra = "");
std::string Timeline(const std::string& stack, const std::string& globalStart = "null");

/// A folder for one test, removed with it.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    /// Writes text to name (folders made as needed); its UTF-8 path.
    std::string Write(const std::string& name, const std::string& text) const;
    std::string Path(const std::string& name) const;

private:
    std::filesystem::path root_;
};

/// Media facts by file name, and what was probed. The files themselves are empty.
class Media {
public:
    /// A file in the folder with a picture and sound at rate, frames long, 640x360.
    void Video(const Folder& folder, const std::string& name, MoxRational rate, std::int64_t frames);
    /// A file of sound alone (its frames at the source's 25/1).
    void Sound(const Folder& folder, const std::string& name, std::int64_t frames);
    moxhost::OtioOptions Options();
    MoxRational RateOf(const std::string& file) const;
    std::int64_t FramesOf(const std::string& file) const;
    std::vector<std::string> probed;  // full paths, in order

    std::map<std::string, moxhost::OtioMediaFacts> facts;
};

struct Result {
    bool ok = false;
    moxhost::EditPlan plan;
    std::string error;
};
/// Writes text as the folder's edit.otio and reads it with options (Media::Options()
/// when not given).
Result ReadText(const Folder& folder, Media& media, const std::string& text);
Result ReadText(const Folder& folder, const std::string& text, const moxhost::OtioOptions& options);

/// A file:// URL of a local path as editors write it (file://localhost/..., escaped).
std::string FileUrl(const std::string& path);
/// Whether a note line holds every one of the texts.
bool HasNote(const moxhost::EditPlan& plan, const std::vector<std::string>& texts);

/// The file name of a path.
std::string NameOf(const std::string& path);

/// What the picture shows at output frame f: "black", "a.mov:12", or during a cross-fade
/// "a.mov:12>b.mov:3" (outgoing > incoming).
std::string PictureAt(const moxhost::EditPlan& plan, const Media& media, std::int64_t f);
/// What is heard at output frame f: each sounding clip as "w.wav:5", joined by '+' in level order.
std::string SoundAt(const moxhost::EditPlan& plan, const Media& media, std::int64_t f);

}  // namespace otiotest
