// A source counts at its own rate inside a timeline only when that rate is set after the
// append, with the range set before it (the source keeps a range in the clock it was set
// in): the order EditBuilder uses, repeated here for a loaded document.
#include "DocumentRates.h"
#include <cstring>
#include <string>
#include <vector>
#include "Component.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "values/MoxValue.h"

namespace moxhost {
namespace {

namespace R = MoxKey::Render;

// A value counts only when its flag is set; the defaults merely mark an absent rate or range.
struct SavedPlace {
    MoxRational rate{0, 1};
    MoxRange range{0, -1};
    bool hasRate = false, hasRange = false;
};

std::wstring KeyText(const wchar_t* key) { return key; }

SavedPlace PlaceOf(pugi::xml_node timeline) {
    static const std::string rateKey = Narrow(KeyText(R::kRender_Framerate));
    static const std::string rangeKey = Narrow(KeyText(R::kRender_RangFrameNumber));
    SavedPlace place;
    // Looks at direct children only, so the properties of nested clips are not mistaken for this
    // timeline's own.
    for (pugi::xml_node property : timeline.children("property")) {
        const std::string key = property.attribute("key").value();
        const std::wstring type = Wide(property.attribute("type").value());
        const std::wstring text = Wide(property.attribute("text").value());
        // A rate with a zero or negative part counts as absent, so SameRate and Retime only
        // receive usable ones.
        if (key == rateKey)
            place.hasRate = FromString(type, text, &place.rate) == 0 && place.rate.num > 0 && place.rate.den > 0;
        else if (key == rangeKey)
            place.hasRange = FromString(type, text, &place.range) == 0;
    }
    return place;
}

// Cross-multiplied so that unreduced fractions match: 30000/1001 and 60000/2002 both give
// 60060000. Floating point avoids integer overflow in the products.
bool SameRate(const MoxRational& a, const MoxRational& b) {
    return static_cast<long double>(a.num) * b.den == static_cast<long double>(b.num) * a.den;
}

std::vector<CMoxComPtr<IMoxTimelineBase>> ClipsOf(IMoxTimelineBase* timeline) {
    std::vector<CMoxComPtr<IMoxTimelineBase>> clips;
    std::vector<GUID> ids;
    const MoxRange all{INT32_MIN, INT32_MAX};
    if (FAILED(timeline->GetClipIds(&all, &ids))) return clips;
    for (const GUID& id : ids) {
        CMoxComPtr<IMoxTimelineBase> clip;
        // One unreadable clip empties the whole list, because a gap would pair later clips with
        // the wrong saved elements.
        if (FAILED(timeline->GetClipById(&id, clip.Out())) || !clip) return {};
        clips.push_back(std::move(clip));
    }
    return clips;
}

bool IsSource(IMoxTimelineBase* clip) {
    CMoxComPtr<IUnknown> marker;
    return SUCCEEDED(clip->QueryInterface(IID_IMoxSource, marker.OutVoid()));
}

void Retime(IMoxTimelineBase* parent, IMoxTimelineBase* clip, const SavedPlace& place) {
    CMoxComPtr<IMoxProperties> p = PropsOf(clip);
    // Taken out first because setting a range on a clip inside a parent appends it again. The rate
    // precedes the range so the range counts in that rate; the append then imposes the parent's
    // rate, which the last call undoes.
    if (!p || FAILED(parent->RemoveClip(clip))) return;
    p->SetRational(R::kRender_Framerate, place.rate);
    p->SetRange(R::kRender_RangFrameNumber, place.range);
    parent->AppendClip(clip);
    p->SetRational(R::kRender_Framerate, place.rate);
}

// chain: the timelines holding `timeline` below the top, outermost first.
void Walk(pugi::xml_node saved, IMoxTimelineBase* timeline, std::vector<IMoxTimelineBase*>& chain, int depth) {
    // Listed once, before Retime removes and appends clips, so the pairing by index holds. The
    // list also keeps each clip alive while it is out of its parent.
    const std::vector<CMoxComPtr<IMoxTimelineBase>> clips = ClipsOf(timeline);
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : saved.child("clips").children("timeline")) children.push_back(child);
    if (clips.size() != children.size() || depth > 64) return;  // not a document this walk can follow
    const SavedPlace own = PlaceOf(saved);
    const std::uint32_t recount = MoxNotify::kRecomputeLength;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const SavedPlace place = PlaceOf(children[i]);
        if (IsSource(clips[i].Get()) && own.hasRate && place.hasRate && place.hasRange &&
            !SameRate(own.rate, place.rate) && !chain.empty()) {
            Retime(timeline, clips[i].Get(), place);
            // Innermost first, so each holder recounts from lengths already updated: for a source
            // in B, itself in A, B is told before A.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Notify(&recount);
            continue;
        }
        // The entry is removed after the descent, so the next sibling sees only its own holders.
        chain.push_back(clips[i].Get());
        Walk(children[i], clips[i].Get(), chain, depth + 1);
        chain.pop_back();
    }
}

}  // namespace

void RestoreClipRates(pugi::xml_node saved, IMoxTimelineBase* top) {
    if (!top || !saved) return;
    std::vector<IMoxTimelineBase*> chain;
    Walk(saved, top, chain, 0);
    const SavedPlace place = PlaceOf(saved);
    CMoxComPtr<IMoxProperties> p = PropsOf(top);
    // Set last, after the recounts below the top.
    if (p && place.hasRange) p->SetRange(R::kRender_RangFrameNumber, place.range);
}

}  // namespace moxhost
