// The plain timeline class of the filters module: a CMoxTimelineBase made ready by
// its Init, created through the module's class table.
#pragma once
#include "CUnknown.h"
#include "compat/windows.h"

/// Class-table creation function of CLSID_MoxTimeline: the new timeline's
/// non-delegating side with one reference and S_OK, or null with the failure.
scombase::INonDelegatingUnknown* CreateMoxTimeline(IUnknown* outer, HRESULT* result);
