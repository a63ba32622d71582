// Input texts and the export timeline: a plain top timeline whose clips are plain
// timelines, each holding one source (a source's own render neither regions nor
// composes), with the mouse filters appended to the source when asked for.
#include "ExportInputs.h"
#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>
#include "Options.h"
#include "compat/path.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace moxhost {
namespace {

namespace R = MoxKey::Render;

// Cuts "<sep>VALUE" off the end of text when VALUE is a whole number.
bool CutNumber(std::string* text, char sep, std::int64_t* value) {
    const std::size_t at = text->rfind(sep);
    if (at == std::string::npos || at == 0 || text->find('/', at) != std::string::npos) return false;
    if (!ParseInteger(text->substr(at + 1), value)) return false;
    text->erase(at);
    return true;
}

bool ParseRegion(const std::string& text, MoxRectF* region) {
    std::istringstream in(text);
    float v[4];
    char comma = 0;
    for (int i = 0; i < 4; ++i)
        if (!(in >> v[i]) || (i < 3 && (!(in >> comma) || comma != ','))) return false;
    if (!in.eof() && in.peek() != EOF) return false;
    if (v[0] < 0 || v[1] < 0 || v[2] <= 0 || v[3] <= 0 || v[0] + v[2] > 1.0001f || v[1] + v[3] > 1.0001f) return false;
    *region = MoxRectF{v[0], v[1], v[2], v[3]};
    return true;
}

// The source counts in the export's frames from here on: at another rate the component
// shows each frame the file's picture of that frame's time, and recounts the length.
bool TakeExportRate(Source& source, const MoxRational& fps, std::string* error) {
    if (FAILED(source.props->SetRational(R::kRender_Framerate, fps)))
        return *error = "cannot set the frame rate of the input", false;
    std::int32_t frames = 0;
    source.props->GetInt(R::kRender_TotalFrameCount, &frames);
    source.frames = frames;
    return true;
}

CMoxComPtr<IMoxTimelineBase> NewPlain() {
    CMoxComPtr<IMoxTimelineBase> timeline;
    CreateObject(CLSID_MoxTimeline, IID_IMoxTimelineBase, timeline.OutVoid());
    return timeline;
}

bool SetFormat(IMoxProperties* p, std::int32_t width, std::int32_t height, const MoxRational& fps,
               std::int32_t frames) {
    return SUCCEEDED(p->SetSize(R::kRender_Size, MoxSize{width, height})) &&
           SUCCEEDED(p->SetRational(R::kRender_Framerate, fps)) &&
           SUCCEEDED(p->SetRange(R::kRender_RangFrameNumber, MoxRange{0, frames - 1})) &&
           SUCCEEDED(p->SetInt(R::kRender_SampleRate, 44100)) && SUCCEEDED(p->SetInt(R::kRender_Channels, 2)) &&
           SUCCEEDED(p->SetInt(R::kRender_BitsPerSample, 16));
}

bool AddFilter(Source& source, REFCLSID clsid, const char* what, std::string* error) {
    CMoxComPtr<IMoxTimelineBase> filter;
    if (FAILED(CreateObject(clsid, IID_IMoxTimelineBase, filter.OutVoid())) || !filter)
        return *error = std::string("the ") + what + " filter class is not registered", false;
    CMoxComPtr<IMoxProperties> p = PropsOf(filter.Get());
    p->SetInt(R::kRender_Position, 0);
    p->SetRange(R::kRender_RangFrameNumber, MoxRange{0, source.frames - 1});
    return SUCCEEDED(source.timeline->AppendClip(filter.Get())) ||
           (*error = std::string("cannot add the ") + what + " filter", false);
}

bool AddInput(ExportTimeline* out, const InputSpec& entry, std::int32_t index, const ExportSettings& settings,
              std::string* error) {
    Source& source = out->sources.back();
    if (settings.highlight && !AddFilter(source, CLSID_MoxCursorHighlight, "cursor highlight", error)) return false;
    if (settings.clicks && !AddFilter(source, CLSID_MoxClickAnimation, "click animation", error)) return false;
    CMoxComPtr<IMoxTimelineBase> clip = NewPlain();
    if (!clip) return *error = "cannot create a plain timeline (is libMoxFilters.so registered?)", false;
    CMoxComPtr<IMoxProperties> p = PropsOf(clip.Get());
    CMoxComPtr<IMoxProperties> inner = source.props;
    const std::int32_t level = entry.level > 0 ? entry.level : index + 1;
    if (!SetFormat(p.Get(), out->width, out->height, out->fps, source.frames) ||
        FAILED(p->SetInt(MoxKey::Base::kLevel, level)) || FAILED(p->SetInt(R::kRender_Position, entry.position)) ||
        FAILED(p->SetRectF(R::kRender_Region, entry.region)) || FAILED(inner->SetInt(MoxKey::Base::kLevel, 1)) ||
        FAILED(inner->SetInt(R::kRender_Position, 0)))
        return *error = "cannot place " + entry.path + " (level " + std::to_string(level) + ")", false;
    if (FAILED(clip->AppendClip(source.timeline.Get())) || FAILED(out->top->AppendClip(clip.Get())))
        return *error = "cannot add " + entry.path + " to the timeline", false;
    // A damaged file can claim 2^31 - 1 frames; placed after POSITION it would end past
    // the last frame number a timeline holds.
    const std::int64_t end = std::int64_t{entry.position} + source.frames;
    if (end > INT32_MAX) return *error = entry.path + " would end past frame 2147483647 of the timeline", false;
    out->frames = std::max(out->frames, static_cast<std::int32_t>(end));
    out->audio = out->audio || source.hasAudio;
    return true;
}

}  // namespace

bool ParseInput(const std::string& text, InputSpec* entry, std::string* error) {
    // A file whose own name looks like PATH@N or PATH:N is taken as it stands.
    std::error_code ignored;
    if (std::filesystem::exists(compat::PathFromUtf8(text), ignored)) return entry->path = text, true;
    std::string rest = text;
    const std::size_t hash = rest.rfind('#');
    if (hash != std::string::npos && hash > 0) {
        if (!ParseRegion(rest.substr(hash + 1), &entry->region))
            return *error = "bad region in '" + text + "' (left,top,width,height as fractions inside 0..1)", false;
        entry->hasRegion = true;
        rest.erase(hash);
    }
    std::int64_t level = 0, position = 0;
    if (CutNumber(&rest, ':', &level) && (level < 1 || level > 1000))
        return *error = "level in '" + text + "' must be from 1 to 1000", false;
    if (CutNumber(&rest, '@', &position) && (position < 0 || position > 10000000))
        return *error = "position in '" + text + "' must be from 0 to 10000000", false;
    entry->level = static_cast<std::int32_t>(level);
    entry->position = static_cast<std::int32_t>(position);
    entry->path = rest;
    return !rest.empty() || (*error = "empty input path in '" + text + "'", false);
}

bool BuildExport(const std::vector<InputSpec>& inputs, const ExportSettings& settings, ExportTimeline* out,
                 std::string* error) {
    out->top = NewPlain();
    if (!out->top) return *error = "cannot create a plain timeline (is libMoxFilters.so registered?)", false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        out->sources.emplace_back();
        Source& source = out->sources.back();
        if (!OpenSource(inputs[i].path, {}, &source, error)) return false;
        if (!source.hasVideo) return *error = inputs[i].path + " has no video stream", false;
        if (i == 0) {
            out->fps = settings.fps.num > 0 ? settings.fps : source.rate;
            out->width = settings.width > 0 ? settings.width : source.width & ~3;
            out->height = settings.height > 0 ? settings.height : source.height & ~1;
            // The top's rate before any clip: appending gives a clip its parent's rate, and
            // a rate change rescales the clip's position with truncation, so a clip placed
            // under another rate would land a frame early.
            if (!SetFormat(PropsOf(out->top.Get()).Get(), out->width, out->height, out->fps, 0))
                return *error = "cannot set the timeline's format", false;
        }
        if (!TakeExportRate(source, out->fps, error)) return false;
        if (!AddInput(out, inputs[i], static_cast<std::int32_t>(i), settings, error)) return false;
    }
    if (FAILED(PropsOf(out->top.Get())->SetRange(R::kRender_RangFrameNumber, MoxRange{0, out->frames - 1})))
        return *error = "cannot set the timeline's format", false;
    return true;
}

}  // namespace moxhost
