// Clips a saved document holds at another rate than their timeline (moxhost's speed
// changes and held frames) set back at that rate once the document is loaded.
#pragma once
#include <pugixml.hpp>
#include "mox/IMoxTimeline.h"

namespace moxhost {

/// Walks the loaded top timeline alongside its saved element (`<timeline>`): each source
/// saved at a rate other than its timeline's is given that rate and its saved range again
/// (appending a clip gives it its parent's rate, so the loader undid them), and the
/// timelines holding it recount their lengths; the top keeps its saved range.
void RestoreClipRates(pugi::xml_node saved, IMoxTimelineBase* top);

}  // namespace moxhost
