// moxhost probe: every property a source timeline publishes for a file, as text or JSON.
#include <cstdio>
#include "Component.h"
#include "Options.h"
#include "Preview.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

namespace moxhost {
namespace {

const char kName[] = "probe";

struct Entry {
    std::string key, type, text;
};

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Reading bytes as unsigned keeps those of multi-byte UTF-8 characters above 0x20, so they
    // pass through unchanged instead of being escaped as control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::vector<Entry> Published(IMoxTimelineBase* timeline) {
    std::vector<Entry> entries;
    CMoxComPtr<IMoxService> service;
    CMoxComPtr<IMoxProperties> set;
    // A timeline without the service or a property set gives an empty list, not an error.
    if (FAILED(timeline->QueryInterface(IID_IMoxService, service.OutVoid())) ||
        FAILED(service->GetProperties(set.Out())) || !set)
        return entries;
    std::int32_t count = 0;
    set->GetCount(&count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring key;
        CMoxValue value;
        // A property that cannot be read is left out and the rest still follow.
        if (SUCCEEDED(set->GetAt(i, &key, &value)))
            entries.push_back({Narrow(key), Narrow(value.TypeName()), Narrow(value.Text())});
    }
    return entries;
}

void PrintJson(const std::vector<Entry>& entries) {
    std::printf("{");
    // The comma goes before each entry but the first, so none trails the last one, and an empty
    // list still prints a valid empty object.
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::printf("%s\n  %s: {\"type\": %s, \"text\": %s}", i ? "," : "", JsonString(entries[i].key).c_str(),
                    JsonString(entries[i].type).c_str(), JsonString(entries[i].text).c_str());
    std::printf("\n}\n");
}

void PrintText(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) std::printf("%s\t%s\t%s\n", e.key.c_str(), e.type.c_str(), e.text.c_str());
}

// A stream index of one type makes the other type's first stream the default.
bool ChooseStreams(const Options& options, const std::string& path, StreamChoice* choice) {
    // -2 stands for "not given". The readers accept nothing below -1, so a user cannot type it,
    // and -1 stays a choice of its own.
    std::int64_t video = -2, audio = -2;
    if (!options.Int("video-stream", -1, 1000, -2, &video) || !options.Int("audio-stream", -1, 1000, -2, &audio))
        return false;
    // With neither option given, the file is not probed here and both fields go out as -2.
    if (video != -2 || audio != -2) {
        const FileStreams streams = ProbeStreams(path);
        // With three streams last is 2, so index 3 is refused; with none it is -1 and only -1 is
        // accepted. An option still at -2 passes the test.
        const auto last = static_cast<std::int64_t>(streams.types.size()) - 1;
        // When probing reported an error the range is not checked, and RunProbe goes on to
        // OpenSource with the indexes as given.
        for (const auto& [name, index] : {std::pair{"video-stream", video}, std::pair{"audio-stream", audio}})
            if (streams.error.empty() && index > last)
                return UsageError(kName, std::string("--") + name + " must be from -1 to " + std::to_string(last) +
                                             ", not " + std::to_string(index)),
                       false;
        // Filled in after the range check, so that check sees only what the user typed. With
        // "--video-stream 1" alone, audio becomes the file's first audio stream.
        if (video == -2) video = FirstStreamOf(streams, MoxStreamType::kStreamType_Video);
        if (audio == -2) audio = FirstStreamOf(streams, MoxStreamType::kStreamType_Audio);
    }
    choice->video = static_cast<std::int32_t>(video);
    choice->audio = static_cast<std::int32_t>(audio);
    return true;
}

}  // namespace

int RunProbe(const Args& args) {
    Options options;
    // Exactly one positional argument is required, which makes reading Positional()[0] below
    // valid.
    if (!options.Parse(kName, {{"video-stream", true}, {"audio-stream", true}, {"json", false}}, args, 1, 1))
        return kExitUsage;
    const std::string path = options.Positional()[0];
    StreamChoice choice;
    // ChooseStreams has already printed the usage message, so only the exit code is left to
    // return.
    if (!ChooseStreams(options, path, &choice)) return kExitUsage;
    Source source;
    std::string error;
    if (!OpenSource(path, choice, &source, &error)) return Fail(kName, error);
    // The entries hold their own text, so printing needs nothing more from the timeline.
    std::vector<Entry> entries = Published(source.timeline.Get());
    options.Has("json") ? PrintJson(entries) : PrintText(entries);
    return kExitOk;
}

}  // namespace moxhost
