// State a reader shares with the streams it hands out (they may outlive it): which
// stream types are enabled, the last error text, and the work counters per stream.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "media/StreamDecoder.h"

namespace moxrt::media {

class ReaderShared {
public:
    explicit ReaderShared(std::size_t streamCount);

    bool IsEnabled(std::int32_t type) const;
    void Enable(std::int32_t type, bool enable);
    void SetError(const std::wstring& text);
    std::wstring Error() const;
    /// The counters of stream index i (shared by every stream object of that index).
    std::shared_ptr<StreamCounters> Counters(std::size_t index) const;
    std::size_t StreamCount() const { return m_counters.size(); }

private:
    static constexpr std::size_t kTypes = 8;  // stream types 0-7 (video 2, audio 3, mouse 6)
    std::array<std::atomic<bool>, kTypes> m_enabled;
    mutable std::mutex m_lock;  // guards m_error only
    std::wstring m_error;
    std::vector<std::shared_ptr<StreamCounters>> m_counters;
};

}  // namespace moxrt::media
