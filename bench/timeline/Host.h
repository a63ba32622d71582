// What the timeline bench needs of the component as any host sees it: objects made
// through the platform, property helpers, frames, the log, and the process's own usage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "mox/Mox.h"
#include "mox/MoxPtr.h"

namespace tlbench {

/// Points MOX_MODULE_PATH at this build's modules, and MOX_REGISTRY at a registry of
/// the bench's own in `folder` (nothing registered: no other build's modules are found),
/// unless the caller set them.
void UseBuildModules(const std::string& folder);

CMoxComPtr<IMoxTimelineBase> NewTimeline(REFCLSID clsid);
CMoxComPtr<IMoxProperties> PropsOf(IUnknown* object);
CMoxComPtr<IMoxRender> VideoOf(IMoxTimelineBase* timeline);
CMoxComPtr<IMoxRender> AudioOf(IMoxTimelineBase* timeline);
CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height);
CMoxComPtr<IMoxFrame> NewAudioFrame(std::int32_t bytes);
/// The bytes of timeline frame `frame` at `fps`: the rule every audio render follows.
std::int32_t AudioBytesOf(std::int64_t frame, double fps);
std::string TextOf(IMoxProperties* props, const wchar_t* key);

/// The first frames of the platform's log (level 80 and above) and how many there were.
struct LogTally {
    std::int64_t count = 0;
    std::vector<std::string> first;
};
void CatchLog();
LogTally TakeLog();

/// Resident memory now and at its peak (MiB, /proc/self/status), threads and descriptors.
struct Usage {
    double rssMiB = 0, hwmMiB = 0;
    std::int32_t threads = 0, descriptors = 0;
};
Usage ReadUsage();
/// The cores this process may run on.
std::int32_t UsableCores();
/// Sets the soft descriptor limit; false (and the reason) when the system refuses.
bool LimitDescriptors(std::int64_t limit, std::string* error);
std::int64_t DescriptorLimit();

}  // namespace tlbench
