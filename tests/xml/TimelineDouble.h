// The timeline doubles of the serializer tests: two classes of a small in-process server
// that the tests register in their private hive.
#pragma once
#include "compat/guid.h"

/// Keeps its clips apart from its properties.
MOX_DEFINE_GUID(CLSID_XmlTestPlainTimeline, "AFB38313-C3CF-4BD6-8B0B-3CA68FD36F40");
/// Carries its clips in its properties as "kMouseFilter_Prop_%d" property sets and makes
/// clips from them in SetProperties, as a source timeline does with its mouse filters.
MOX_DEFINE_GUID(CLSID_XmlTestCarrierTimeline, "53C4E68D-1F86-4E19-B054-1B181E681BD3");

/// Exported by the server: the doubles alive in the process.
using XmlTestLiveObjectsFunction = int (*)();
inline constexpr const char* kXmlTestLiveObjectsName = "XmlTestLiveObjects";
