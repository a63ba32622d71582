// Publishing what a media reader found as the source timeline's properties: the reset
// defaults, the per-stream way over the stream entries, and the flat way.
#pragma once
#include <cstdint>
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

namespace moxsource {

/// A frame rate in frames per second as a rational: trunc(f x 1000000 + 0.5) over
/// 1000000, reduced (29.97002997 gives 29970030/1000000 before the reduction).
MoxRational RationalFromFps(double fps);

/// Writes into the timeline's inner store directly: no hook or handler runs. Every key
/// read from the media information starts from a default, so a key the reader lacks
/// never leaks an unset value into the published ones.
class CMoxSourcePublisher {
public:
    /// store: the timeline's inner store, borrowed for the publisher's life (may be null).
    explicit CMoxSourcePublisher(IMoxProperties* store) : m_pStore(store) {}

    /// The defaults of every published key (the range keys are left alone).
    void Reset();
    /// The chosen video and audio streams of the stream entries, and the has-flags.
    void PublishPerStream(IMoxProperties* info);
    /// The information's own keys, for a reader without usable stream entries.
    void PublishFlat(IMoxProperties* info);

private:
    void PublishContainer(IMoxProperties* info);
    /// Codec keys, size, rate and frame count; range (0, total - 1) unless one is given.
    void PublishVideo(IMoxProperties* desc, const MoxRange* range);
    void PublishAudio(IMoxProperties* desc);
    /// For a source whose frame count is still below 1: counted from the duration at
    /// the stored kSource_Framerate.
    void CountAudioOnlyFrames(std::int64_t duration);
    /// The description the index key selects; `current` is what the previous step left.
    CMoxComPtr<IMoxProperties> SelectStream(IMoxProperties* info, std::int32_t count, const wchar_t* indexKey,
                                            std::int32_t type, CMoxComPtr<IMoxProperties> current);
    void PublishPair(const wchar_t* sourceKey, const wchar_t* renderKey, const CMoxValue& value);

    IMoxProperties* m_pStore;
};

}  // namespace moxsource
