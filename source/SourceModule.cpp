// libMoxSource.so: the in-process server of the source timeline.
#include "MoxSourceTimeline.h"
#include "mox/MoxGuids.h"
#include "server/ServerExports.h"

namespace {
const moxserver::ClassRow kSourceClasses[] = {
    {L"Create MoxSourceTimeline", &CLSID_MoxSourceTimeline, &CreateMoxSourceTimeline},
};
}  // namespace

MOX_SERVER_EXPORTS(kSourceClasses)
