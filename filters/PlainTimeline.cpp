// Creation of the plain timeline: allocate, take the first reference, initialise.
#include "PlainTimeline.h"
#include "MoxTimelineCreate.h"

scombase::INonDelegatingUnknown* CreateMoxTimeline(IUnknown* outer, HRESULT* result) {
    return CreateTimelineObject<CMoxTimelineBase>(result, kNoAfterInit, outer);
}
