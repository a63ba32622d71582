// The edit plan as the component's timeline: a plain top timeline whose clips are plain
// timelines, each holding one source (a source's own render neither regions nor composes),
// with the mouse filters appended to the source when asked for. Built in the order the
// position rescale needs: the top's rate and size first, then for every clip its rate
// before its position, then the append; nothing changes a parent's rate afterwards.
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include "EditTime.h"
#include "ExportInputs.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace moxhost {
namespace {

namespace R = MoxKey::Render;
namespace T = MoxKey::Transition;

const MoxSize kNoPictureSize{1920, 1080};  // an output without any video input
const MoxRational kNoPictureRate{25, 1};
// A held frame is a source counted at K times its rate; past this rate the 100-ns clock
// cannot tell its frames apart.
constexpr double kMaxHoldRate = 1e6;

CMoxComPtr<IMoxTimelineBase> NewPlain() {
    CMoxComPtr<IMoxTimelineBase> timeline;
    CreateObject(CLSID_MoxTimeline, IID_IMoxTimelineBase, timeline.OutVoid());
    return timeline;
}

// Rate and size first: a position set later counts in this rate.
bool SetFormat(IMoxProperties* p, const MoxSize& size, const MoxRational& fps) {
    return SUCCEEDED(p->SetSize(R::kRender_Size, size)) && SUCCEEDED(p->SetRational(R::kRender_Framerate, fps)) &&
           SUCCEEDED(p->SetInt(R::kRender_SampleRate, 44100)) && SUCCEEDED(p->SetInt(R::kRender_Channels, 2)) &&
           SUCCEEDED(p->SetInt(R::kRender_BitsPerSample, 16));
}

MoxRational Reduced(std::int64_t num, std::int64_t den) {
    const std::int64_t g = std::gcd(num, den);
    return g > 0 ? MoxRational{num / g, den / g} : MoxRational{num, den};
}

bool Full(const MoxRectF& r) {
    return std::fabs(r.left) < 0.001f && std::fabs(r.top) < 0.001f && std::fabs(r.width - 1) < 0.001f &&
           std::fabs(r.height - 1) < 0.001f;
}

// The part of the output a picture of w x h fills with its aspect kept, centred.
MoxRectF FitRect(std::int32_t w, std::int32_t h, const MoxSize& out) {
    if (w <= 0 || h <= 0 || out.cx <= 0 || out.cy <= 0) return MoxRectF{0, 0, 1, 1};
    const double scale = std::min(static_cast<double>(out.cx) / w, static_cast<double>(out.cy) / h);
    const float fw = static_cast<float>(w * scale / out.cx), fh = static_cast<float>(h * scale / out.cy);
    return MoxRectF{(1 - fw) / 2, (1 - fh) / 2, fw, fh};
}

// The transition's span in milliseconds that the video render counts as `frames` frames
// (trunc(fps x ms / 1000), fps in single precision): the fade's progress then steps by
// 1/frames from 0 at the clip's first frame.
std::int32_t FadeMilliseconds(std::int64_t frames, const MoxRational& rate) {
    const double fps = MoxFps(rate);
    auto count = [&](std::int64_t ms) { return static_cast<std::int64_t>(std::trunc(ms * fps / 1000.0)); };
    std::int64_t ms = std::max<std::int64_t>(0, static_cast<std::int64_t>(frames * 1000.0 / fps) - 2);
    while (count(ms) < frames && ms < INT32_MAX) ++ms;
    return static_cast<std::int32_t>(ms);
}

// A part of a clip: `length` output frames from `offset` within the clip, showing the
// source from its frame `in` at the speed (0: that frame held).
struct Segment {
    std::int64_t offset = 0, in = 0, length = 0;
    double speed = 1.0;
};

struct LevelEnd {
    std::int64_t end = 0;
    CMoxComPtr<IMoxProperties> clip;  // the last clip placed on the level
    bool audible = false;
    std::string name;
};

// A source that counts at another rate than its parent (a speed change, a held frame).
// Appending gives a clip its parent's rate, and a range set on a clip in a parent appends
// it again: so the rate and the range are set before the append, which recounts the range
// to the parent's rate, and the rate is set once more when the timeline is whole; the
// source then counts the range it was given at that rate again (it keeps the trim a host
// set, in the clock it was set in). The timelines that hold it then recount their lengths,
// innermost first.
struct Retime {
    CMoxComPtr<IMoxProperties> source;
    MoxRational rate;
    std::vector<CMoxComPtr<IMoxTimelineBase>> holders;
};

class Builder {
public:
    Builder(const EditPlan& plan, const ExportSettings& settings, ExportTimeline* out, Notes* notes, std::string* error)
        : m_plan(plan), m_settings(settings), m_out(out), m_notes(notes), m_error(error) {}

    bool Run() {
        m_out->top = NewPlain();
        if (!m_out->top) return Fail("cannot create a plain timeline (is libMoxFilters.so registered?)");
        for (const std::string& line : m_plan.notes) m_notes->AddLine(line);
        if (!OpenAll()) return false;
        ChooseFormat();
        if (!SetFormat(PropsOf(m_out->top.Get()).Get(), m_size, m_out->fps))
            return Fail("cannot set the timeline's format");
        for (std::size_t i = 0; i < m_plan.clips.size(); ++i)
            if (!AddClip(i)) return false;
        if (!ApplyRetimes()) return false;
        if (m_plan.frames >= 0) m_frames = std::min<std::int64_t>(m_plan.frames, INT32_MAX);
        m_out->frames = static_cast<std::int32_t>(m_frames);
        if (m_out->frames < 1) return Fail("the edit lasts no frame");
        if (FAILED(PropsOf(m_out->top.Get())->SetRange(R::kRender_RangFrameNumber, MoxRange{0, m_out->frames - 1})))
            return Fail("cannot set the timeline's length");
        return true;
    }

private:
    bool Fail(const std::string& message) { return *m_error = message, false; }

    static std::string NameOf(const EditClip& clip) { return clip.name.empty() ? clip.path : clip.name; }

    bool OpenAll() {
        m_out->sources.resize(m_plan.clips.size());
        for (std::size_t i = 0; i < m_plan.clips.size(); ++i) {
            const EditClip& clip = m_plan.clips[i];
            Source& source = m_out->sources[i];
            if (!OpenSource(clip.path, {}, &source, m_error)) return false;
            if (!source.hasVideo && !source.hasAudio) return Fail(clip.path + " has neither picture nor sound");
        }
        return true;
    }

    void ChooseFormat() {
        const Source* first = nullptr;
        for (std::size_t i = 0; i < m_plan.clips.size() && !first; ++i)
            if (m_out->sources[i].hasVideo && m_plan.clips[i].video) first = &m_out->sources[i];
        MoxRational fps = first ? first->rate : kNoPictureRate;
        if (m_plan.fps.num > 0 && m_plan.fps.den > 0) fps = m_plan.fps;
        if (m_settings.fps.num > 0) fps = m_settings.fps;
        MoxSize size = first ? MoxSize{first->width & ~3, first->height & ~1} : kNoPictureSize;
        if (m_plan.width > 0 && m_plan.height > 0) size = MoxSize{m_plan.width & ~3, m_plan.height & ~1};
        if (m_settings.width > 0) size = MoxSize{m_settings.width, m_settings.height};
        m_out->fps = fps;
        m_size = size;
        m_out->width = size.cx;
        m_out->height = size.cy;
    }

    // The clip's first source frame and its length in output frames (at speed 1).
    bool Span(const EditClip& clip, double speed, const Source& source, std::int64_t* in, std::int64_t* length) {
        const std::string name = NameOf(clip);
        *in = clip.in;
        if (clip.inPoint.Given() && !ResolvePoint(clip.inPoint, source.rate, source.timecode, in, m_error))
            return Fail("in-point of " + name + ": " + *m_error);
        if (*in < 0) return Fail("in-point of " + name + " lies before its first frame");
        if (*in >= std::max(source.frames, 1))
            m_notes->Add("in-point past the end of the source: its last picture is held", name);
        if (clip.outPoint.Given()) {
            std::int64_t out = 0;
            if (!ResolvePoint(clip.outPoint, source.rate, source.timecode, &out, m_error))
                return Fail("out-point of " + name + ": " + *m_error);
            if (out <= *in) return Fail("out-point of " + name + " must lie after its in-point");
            *length = FramesAtRate(out, source.rate, m_out->fps) - FramesAtRate(*in, source.rate, m_out->fps);
            if (speed > 0) *length = std::llround(static_cast<double>(*length) / speed);
        } else if (clip.length >= 0) {
            *length = clip.length;
        } else if (speed == 0) {
            *length = FramesAtRate(1, source.rate, m_out->fps);
        } else {
            const std::int64_t left = std::max<std::int64_t>(source.frames - *in, 1);
            *length = std::llround(static_cast<double>(FramesAtRate(left, source.rate, m_out->fps)) / speed);
        }
        if (*length < 1) return Fail(name + " lasts no frame of the output");
        return true;
    }

    // The source counts in the output's frames from [in, ...] of its own: the trim is set
    // in the file's frames, and the rate change recounts it to the output's.
    bool Trim(Source& source, std::int64_t in, std::int64_t length, const std::string& name) {
        IMoxProperties* p = source.props.Get();
        const std::int32_t first = static_cast<std::int32_t>(std::min<std::int64_t>(in, INT32_MAX - 1));
        if (FAILED(p->SetRange(R::kRender_RangFrameNumber, MoxRange{first, first})) ||
            FAILED(p->SetRational(R::kRender_Framerate, m_out->fps)))
            return Fail("cannot trim " + name);
        MoxRange range{0, 0};
        p->GetRange(R::kRender_RangFrameNumber, &range);
        std::int32_t frames = 0;
        p->GetInt(R::kRender_TotalFrameCount, &frames);
        source.frames = frames;
        const std::int64_t end = std::int64_t{range.start} + length - 1;
        if (end > INT32_MAX) return Fail(name + " would end past frame 2147483647 of its source");
        return SUCCEEDED(
                   p->SetRange(R::kRender_RangFrameNumber, MoxRange{range.start, static_cast<std::int32_t>(end)})) ||
               Fail("cannot trim " + name);
    }

    // Speed and freeze: the source counts at another rate, so that each output frame shows
    // the file at speed x its time (a freeze: at K times its rate, K frames per picture).
    // Set before the source is appended (see Retime).
    bool PlanRetime(const EditClip& clip, double speed, Source& source, std::int64_t in, std::int64_t length) {
        const std::string name = NameOf(clip);
        MoxRational rate{0, 1};
        std::int64_t start = 0;
        if (speed == 0) {
            const std::int64_t k = length + 1;
            if (MoxFps(source.rate) * static_cast<double>(k) > kMaxHoldRate || in * k > INT32_MAX - length)
                return Fail("cannot hold a frame of " + name + " for " + std::to_string(length) + " frames");
            rate = Reduced(source.rate.num * k, source.rate.den);
            start = in * k;
        } else {
            const std::int64_t micro = std::llround(speed * 1e6);
            rate = Reduced(m_out->fps.num * 1000000, m_out->fps.den * micro);
            start = FramesAtRate(in, source.rate, rate);
        }
        if (start + length - 1 > INT32_MAX) return Fail(name + " would end past frame 2147483647 of its source");
        IMoxProperties* p = source.props.Get();
        const MoxRange range{static_cast<std::int32_t>(start), static_cast<std::int32_t>(start + length - 1)};
        if (FAILED(p->SetRational(R::kRender_Framerate, rate)) ||
            FAILED(p->SetRange(R::kRender_RangFrameNumber, range)))
            return Fail("cannot change the speed of " + name);
        std::int32_t frames = 0;
        p->GetInt(R::kRender_TotalFrameCount, &frames);
        source.frames = frames;
        m_retimes.push_back(Retime{source.props, rate, {}});
        if (clip.audio && source.hasAudio)
            m_notes->Add(speed == 0 ? "a held frame is silent" : "a clip at another speed is silent", name);
        return true;
    }

    // The speed the component plays the clip at: a reverse play, which a source cannot
    // do, holds the clip's first frame instead (with a note).
    bool SpeedOf(const EditClip& clip, double* speed) {
        *speed = clip.speed;
        if (std::isnan(clip.speed) || clip.speed > 1000 || clip.speed < -1000)
            return Fail("speed of " + NameOf(clip) + " must be from -1000 to 1000");
        if (clip.speed < 0) {
            m_notes->Add("a clip played backwards is shown as its first frame held", NameOf(clip));
            *speed = 0;
        }
        return true;
    }

    // The source's frames of `length` output frames from `in` at the speed, placed at the
    // start of its parent.
    bool Shape(const EditClip& clip, double speed, Source& source, std::int64_t in, std::int64_t length) {
        const std::string name = NameOf(clip);
        if (!(speed == 1.0 ? Trim(source, in, length, name) : PlanRetime(clip, speed, source, in, length)))
            return false;
        if (m_settings.highlight && !AddFilter(source, CLSID_MoxCursorHighlight, "cursor highlight")) return false;
        if (m_settings.clicks && !AddFilter(source, CLSID_MoxClickAnimation, "click animation")) return false;
        return (SUCCEEDED(source.props->SetInt(MoxKey::Base::kLevel, 1)) &&
                SUCCEEDED(source.props->SetInt(R::kRender_Position, 0))) ||
               Fail("cannot place " + name);
    }

    // The parts a clip plays in turn: its first frame held over its holdIn frames, its
    // frames from `in` at its speed, its source's last frame held over its holdOut frames.
    static std::vector<Segment> SegmentsOf(const EditClip& clip, double speed, const Source& source, std::int64_t in,
                                           std::int64_t length) {
        if (speed == 0) return {Segment{0, in, length, 0}};
        const std::int64_t hold = std::clamp<std::int64_t>(clip.holdIn, 0, length);
        const std::int64_t tail = std::clamp<std::int64_t>(clip.holdOut, 0, length - hold);
        const std::int64_t moving = length - hold - tail;
        std::vector<Segment> parts;
        if (hold > 0) parts.push_back(Segment{0, in, hold, 0});
        if (moving > 0) parts.push_back(Segment{hold, in, moving, speed});
        if (tail > 0) parts.push_back(Segment{hold + moving, std::max(source.frames - 1, 0), tail, 0});
        return parts;
    }

    // What fills the clip's plain timeline: the source, or for a clip of several parts a
    // source on the file for each (the held ones silent), each after the first in a plain
    // timeline of its own placed at its offset (a retime must not rescale a position).
    bool Fill(const EditClip& clip, const std::vector<Segment>& parts, Source& source, IMoxTimelineBase* wrapper) {
        const std::string name = NameOf(clip);
        for (const Segment& part : parts) {
            Source extra;
            Source& used = &part == &parts.front() ? source : extra;
            if (&used == &extra && !OpenSource(clip.path, {}, &extra, m_error)) return false;
            const std::size_t retime = m_retimes.size();
            if (!Shape(clip, part.speed, used, part.in, part.length)) return false;
            if (parts.size() > 1 && part.speed == 0 && FAILED(used.props->SetInt(R::kRender_AudioEnable, 0)))
                return Fail("cannot place " + name);
            CMoxComPtr<IMoxTimelineBase> holder;
            if (part.offset > 0) {
                holder = NewClip(1, part.offset);
                if (!holder) return Fail("cannot create a plain timeline (is libMoxFilters.so registered?)");
                if (retime < m_retimes.size()) m_retimes[retime].holders.push_back(holder);
            }
            if ((holder && FAILED(holder->AppendClip(used.timeline.Get()))) ||
                FAILED(wrapper->AppendClip(holder ? holder.Get() : used.timeline.Get())))
                return Fail("cannot add " + name + " to the timeline");
        }
        return true;
    }

    bool ApplyRetimes() {
        const std::uint32_t recount = MoxNotify::kRecomputeLength;
        for (const Retime& r : m_retimes) {
            if (FAILED(r.source->SetRational(R::kRender_Framerate, r.rate)))
                return Fail("cannot change the speed of a clip");
            for (const CMoxComPtr<IMoxTimelineBase>& holder : r.holders) holder->Notify(&recount);
        }
        return true;
    }

    bool AddFilter(Source& source, REFCLSID clsid, const char* what) {
        CMoxComPtr<IMoxTimelineBase> filter;
        if (FAILED(CreateObject(clsid, IID_IMoxTimelineBase, filter.OutVoid())) || !filter)
            return Fail(std::string("the ") + what + " filter class is not registered");
        CMoxComPtr<IMoxProperties> p = PropsOf(filter.Get());
        p->SetInt(R::kRender_Position, 0);
        p->SetRange(R::kRender_RangFrameNumber, MoxRange{0, source.frames - 1});
        return SUCCEEDED(source.timeline->AppendClip(filter.Get())) ||
               Fail(std::string("cannot add the ") + what + " filter");
    }

    // A plain timeline at the output's format, placed (rate before position).
    CMoxComPtr<IMoxTimelineBase> NewClip(std::int32_t level, std::int64_t position) {
        CMoxComPtr<IMoxTimelineBase> clip = NewPlain();
        CMoxComPtr<IMoxProperties> p = PropsOf(clip.Get());
        if (!clip || !SetFormat(p.Get(), m_size, m_out->fps) || FAILED(p->SetInt(MoxKey::Base::kLevel, level)) ||
            FAILED(p->SetInt(R::kRender_Position, static_cast<std::int32_t>(position))))
            return {};
        return clip;
    }

    bool Fade(IMoxProperties* p, std::int64_t frames) {
        return SUCCEEDED(p->SetInt(T::kTransition_Enable, 1)) &&
               SUCCEEDED(p->SetString(T::kTransition_ID, L"crossfade")) &&
               SUCCEEDED(p->SetRange(T::kTransition_RangeTime, MoxRange{0, FadeMilliseconds(frames, m_out->fps)}));
    }

    bool AddClip(std::size_t i) {
        const EditClip& clip = m_plan.clips[i];
        Source& source = m_out->sources[i];
        const std::string name = NameOf(clip);
        if (clip.level < 1 || clip.level > 1000000) return Fail("level of " + name + " must be from 1 to 1000000");
        std::int64_t in = 0, length = 0;
        double speed = 1.0;
        if (!SpeedOf(clip, &speed) || !Span(clip, speed, source, &in, &length)) return false;
        LevelEnd& level = m_levels[clip.level];
        const std::int64_t cross = std::max<std::int64_t>(clip.crossIn, 0);
        std::int64_t position = clip.follows ? std::max<std::int64_t>(level.end - cross, 0) : clip.position;
        if (position < 0) return Fail("position of " + name + " lies before frame 0");
        if (position + length > INT32_MAX) return Fail(name + " would end past frame 2147483647 of the timeline");

        const bool pictured = clip.video && source.hasVideo;
        const std::vector<Segment> parts = SegmentsOf(clip, speed, source, in, length);
        const bool audible = clip.audio && source.hasAudio &&
                             std::any_of(parts.begin(), parts.end(), [](const Segment& s) { return s.speed == 1.0; });
        MoxRectF region{0, 0, 1, 1};
        if (clip.hasRegion && !clip.fit) region = clip.region;
        if (clip.fit && pictured) region = FitRect(source.displayWidth, source.displayHeight, m_size);
        // The transition mixes a picture placed at the top-left: a clip inside a part of the
        // output fades as a whole picture, a plain timeline holding it in its region.
        const bool fader = cross > 0 && pictured && !Full(region);
        CMoxComPtr<IMoxTimelineBase> wrapper = NewClip(fader ? 1 : clip.level, fader ? 0 : position);
        if (!wrapper) return Fail("cannot create a plain timeline (is libMoxFilters.so registered?)");
        CMoxComPtr<IMoxProperties> p = PropsOf(wrapper.Get());
        CMoxComPtr<IMoxTimelineBase> placed = wrapper;
        if (fader) {
            placed = NewClip(clip.level, position);
            if (!placed) return Fail("cannot create a plain timeline (is libMoxFilters.so registered?)");
        }
        CMoxComPtr<IMoxProperties> outer = PropsOf(placed.Get());
        if (FAILED(p->SetRectF(R::kRender_Region, region)) ||
            FAILED(outer->SetInt(R::kRender_VideoEnable, pictured ? 1 : 0)) ||
            FAILED(outer->SetInt(R::kRender_AudioEnable, audible ? 1 : 0)) || (cross > 0 && !Fade(outer.Get(), cross)))
            return Fail("cannot place " + name + " (level " + std::to_string(clip.level) + ")");
        const std::size_t firstRetime = m_retimes.size();
        if (!Fill(clip, parts, source, wrapper.Get())) return false;
        if ((fader && FAILED(placed->AppendClip(wrapper.Get()))) || FAILED(m_out->top->AppendClip(placed.Get())))
            return Fail("cannot add " + name + " to the timeline");
        for (std::size_t r = firstRetime; r < m_retimes.size(); ++r) {
            m_retimes[r].holders.push_back(wrapper);
            if (fader) m_retimes[r].holders.push_back(placed);
        }
        if (cross > 0 && audible) m_out->ramps.push_back(GainRamp{outer, position, cross, true, name});
        if (cross > 0 && level.audible && level.end > position)
            m_out->ramps.push_back(
                GainRamp{level.clip, position, std::min(cross, level.end - position), false, level.name});
        if (cross > 0 && level.end < position + cross && !clip.follows)
            m_notes->Add("a cross-fade with nothing before it on its level fades from what lies beneath", name);
        level = LevelEnd{position + length, outer, audible, name};
        m_frames = std::max(m_frames, position + length);
        m_out->audio = m_out->audio || audible;
        return true;
    }

    const EditPlan& m_plan;
    const ExportSettings& m_settings;
    ExportTimeline* m_out;
    Notes* m_notes;
    std::string* m_error;
    MoxSize m_size{0, 0};
    std::int64_t m_frames = 0;
    std::map<std::int32_t, LevelEnd> m_levels;
    std::vector<Retime> m_retimes;
};

}  // namespace

double GainRamp::GainAt(std::int64_t frame) const {
    const double t = std::clamp((static_cast<double>(frame - first) + 0.5) / static_cast<double>(frames), 0.0, 1.0);
    return in ? t : 1.0 - t;
}

bool BuildTimeline(const EditPlan& plan, const ExportSettings& settings, ExportTimeline* out, Notes* notes,
                   std::string* error) {
    if (plan.clips.empty() && plan.frames <= 0) return *error = "the edit has no clip", false;
    return Builder(plan, settings, out, notes, error).Run();
}

}  // namespace moxhost
