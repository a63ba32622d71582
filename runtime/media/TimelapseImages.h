// Decoded stills of a timelapse at the output size (each fitted in, centred, on opaque
// black, or with alpha on transparent), with the last few kept in a small most-recently-used cache.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "media/FileProbe.h"
#include "media/Scaler.h"
#include "media/StreamDecoder.h"
#include "media/TimelapseList.h"

namespace moxrt::media {

struct BgraPicture {
    std::vector<std::uint8_t> bits;
    std::int32_t width = 0, height = 0;
    BgraTarget Target() { return BgraTarget{bits.data(), width * 4, width, height}; }
};

class TimelapseImages {
public:
    /// Probes and decodes the stills from the first on until one decodes (at most 64):
    /// that one gives the codec and, for a 0x0 setting, the output size. MOX_E_MEDIA
    /// ("no readable still ...") when none does.
    HRESULT Open(std::vector<std::string> files, const TimelapseSettings& settings,
                 std::shared_ptr<StreamCounters> counters, std::string* message);
    /// The still of frame index (clamped to the sequence), decoded or from the cache. A
    /// still that cannot be read shows the nearest readable one before it (logged once
    /// per file), or with none before it the first readable still.
    HRESULT Get(std::int32_t index, const BgraPicture** out, std::string* message);

    std::int32_t Count() const { return static_cast<std::int32_t>(m_files.size()); }
    MoxSize Size() const { return m_size; }
    /// Whether the stills are premultiplied BGRA with alpha (the first readable still's
    /// format carries alpha); else opaque.
    bool HasAlpha() const { return m_first.alpha != StreamAlpha::kNone; }
    /// The description of the sequence as one video stream.
    StreamDesc Describe() const;

private:
    HRESULT Decode(const std::string& path, BgraPicture* out, std::string* message);
    HRESULT ProbeStill(std::int32_t index, std::string* message);
    HRESULT GetExact(std::int32_t index, const BgraPicture** out, std::string* message);

    std::vector<std::string> m_files;
    TimelapseSettings m_settings;
    MoxSize m_size{0, 0};
    StreamDesc m_first;
    std::shared_ptr<StreamCounters> m_counters;
    Scaler m_scaler;
    std::list<std::pair<std::int32_t, BgraPicture>> m_cache;  // most recent first
    std::int32_t m_firstReadable = 0;                         // the first still that decoded at open
    std::set<std::int32_t> m_unreadable;                      // stills that failed to decode (not tried again)
};

}  // namespace moxrt::media
