// libMoxFilters.so: the class table of the filters module and its four exports.
#include "MouseFilter.h"
#include "PlainTimeline.h"
#include "mox/MoxGuids.h"
#include "server/ServerExports.h"

namespace {
const moxserver::ClassRow kFilterClasses[] = {
    {L"Create MoxTimeline", &CLSID_MoxTimeline, &CreateMoxTimeline},
    {L"Create MoxCursorHighlight", &CLSID_MoxCursorHighlight, &CreateCursorHighlight},
    {L"Create MoxClickAnimation", &CLSID_MoxClickAnimation, &CreateClickAnimation},
};
}  // namespace

MOX_SERVER_EXPORTS(kFilterClasses)
