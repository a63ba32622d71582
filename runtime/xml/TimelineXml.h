// A timeline as a document element: its class and interface identifiers, its property
// set and its clips, recursively.
#pragma once
#include <pugixml.hpp>
#include <vector>
#include "mox/IMoxProperties.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxPtr.h"

namespace moxrt::xml {

/// Appends <timeline clsid iid> for timeline (its properties as its service hands them
/// out, then its clips in set order inside <clips>) to parent, at nesting level depth.
HRESULT WriteTimeline(IMoxTimelineBase* timeline, pugi::xml_node parent, int depth);

/// A <timeline> element read and checked, before any object is made from it.
struct TimelineRecord {
    GUID clsid{};
    GUID iid{};
    CMoxComPtr<IMoxProperties> properties;
    std::vector<TimelineRecord> clips;
};

/// Reads and checks a <timeline> element and all its clips (kBadDocument with a log
/// line for anything malformed, nesting past the bound included). Makes no object.
HRESULT ParseTimeline(pugi::xml_node node, int depth, TimelineRecord* out);

/// Makes the timeline of a record: its class through MoxCommon::GetInterface, its
/// properties through SetProperties, then its clips. Clips that the timeline already
/// holds after SetProperties (a source timeline makes its mouse filters from its saved
/// properties) stand for the first saved clips: only the saved clips past that count
/// are made and appended, so no clip ends up twice. On failure everything made is
/// released and out stays empty.
HRESULT BuildTimeline(const TimelineRecord& record, CMoxComPtr<IUnknown>* out);

}  // namespace moxrt::xml
