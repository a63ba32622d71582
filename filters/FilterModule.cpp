// libMoxFilters.so: the class table of the filters module and its four exports.
#include "PlainTimeline.h"
#include "mox/MoxGuids.h"
#include "server/ServerExports.h"

namespace {
const moxserver::ClassRow kFilterClasses[] = {
    {L"Create MoxTimeline", &CLSID_MoxTimeline, &CreateMoxTimeline},
};
}  // namespace

MOX_SERVER_EXPORTS(kFilterClasses)
