// Bands are handed out one at a time under the lock and run outside it; the caller waits
// until the last band of its Run has finished, so the work outlives every band.
#include "SliceWorkers.h"

namespace moxhost {

SliceWorkers::SliceWorkers(int helpers) {
    for (int i = 0; i < helpers; ++i) m_threads.emplace_back([this] { Help(); });
}

SliceWorkers::~SliceWorkers() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
}

// Takes and runs the next band of the current Run; false when none is left to take.
bool SliceWorkers::RunOne(std::unique_lock<std::mutex>& hold) {
    if (!m_job || m_next >= m_count) return false;
    const int band = m_next++;
    const std::function<void(int)>& job = *m_job;
    hold.unlock();
    job(band);
    hold.lock();
    if (--m_left == 0) m_finished.notify_all();
    return true;
}

void SliceWorkers::Help() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_work.wait(hold, [&] { return m_stop || (m_job && m_next < m_count); });
        if (m_stop) return;
        RunOne(hold);
    }
}

void SliceWorkers::Run(int count, const std::function<void(int)>& work) {
    if (count <= 0) return;
    std::unique_lock<std::mutex> hold(m_lock);
    m_job = &work;
    m_count = count;
    m_next = 0;
    m_left = count;
    if (count > 1) m_work.notify_all();
    while (RunOne(hold)) {
    }
    m_finished.wait(hold, [&] { return m_left == 0; });
    m_job = nullptr;
}

}  // namespace moxhost
