// The reader's shared state.
#include "media/ReaderShared.h"

namespace moxrt::media {

// Starts with each type enabled and one counter block per stream. After that the flags change
// through atomics and the error text under a mutex, while the list of counters keeps its size.
ReaderShared::ReaderShared(std::size_t streamCount) {
    for (auto& e : m_enabled) e.store(true);
    for (std::size_t i = 0; i < streamCount; ++i) m_counters.push_back(std::make_shared<StreamCounters>());
}

// Types outside 0-7 count as enabled, and Enable ignores them: after Enable(9, false),
// IsEnabled(9) is still true.
bool ReaderShared::IsEnabled(std::int32_t type) const {
    return type < 0 || static_cast<std::size_t>(type) >= kTypes || m_enabled[static_cast<std::size_t>(type)].load();
}

void ReaderShared::Enable(std::int32_t type, bool enable) {
    if (type >= 0 && static_cast<std::size_t>(type) < kTypes) m_enabled[static_cast<std::size_t>(type)].store(enable);
}

void ReaderShared::SetError(const std::wstring& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_error = text;
}

std::wstring ReaderShared::Error() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_error;
}

std::shared_ptr<StreamCounters> ReaderShared::Counters(std::size_t index) const {
    return index < m_counters.size() ? m_counters[index] : nullptr;
}

}  // namespace moxrt::media
