// The source timeline: the component's one creatable class.
#pragma once
#include "CUnknown.h"

/// The class table's creation function: the new timeline's non-delegating side with
/// one reference and S_OK in *result, or null with the failure in *result.
scombase::INonDelegatingUnknown* CreateMoxSourceTimeline(IUnknown* outer, HRESULT* result);
