// The test module's classes: a mouse-effect object that marks what it was told on the
// frames it mixes into, and a mouse filter timeline with named parameters.
#pragma once
#include "compat/guid.h"

/// The mouse filter double: a timeline answering IID_IMoxFilter with the parameters
/// "iMouse" (twice), "clicked", "process" and "Duration" (0.5 s).
MOX_DEFINE_GUID(CLSID_TestMouseFilter, "5EC0DE11-7E57-4F11-8A11-000000000001");

/// What the mouse-effect double's MixInto writes: into a picture's first pixel B =
/// opacity x 100, G = scale x 10, R = 200; into a sound's first two 16-bit samples the
/// volume and the mute flag. Its samples: cursor (10, 20) with offset (1, 2), pressed at
/// time 0 only.
constexpr int kMixMarker = 200;
