// The pool behind the prepare executor: two threads take the first queued seek whose
// render is not being sought already, make it outside the lock, and count it.
#include "executor/SeekQueue.h"
#include <algorithm>
#include <limits>
#include <system_error>
#include "executor/ProcessExit.h"

namespace moxrt {
namespace {
// The queues that started threads, for the platform's exit. Never destroyed: the exit
// step reads it after other static objects may be gone.
struct LiveQueues {
    std::mutex lock;
    std::vector<std::weak_ptr<SeekQueue>> queues;
};
LiveQueues& Live() {
    static auto* live = new LiveQueues;
    return *live;
}
void Register(const std::shared_ptr<SeekQueue>& queue) {
    AtPlatformExit(ExitPhase::kExecutor, &SeekQueue::StopAll);
    LiveQueues& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.queues.erase(std::remove_if(live.queues.begin(), live.queues.end(),
                                     [](const std::weak_ptr<SeekQueue>& q) { return q.expired(); }),
                      live.queues.end());
    live.queues.push_back(queue);
}
}  // namespace

void RunSeekJob(SeekJob& job) noexcept {
    try {
        // The reached frame is not used; it starts at a value no render reaches.
        std::int32_t reached = std::numeric_limits<std::int32_t>::min();
        if (job.render->GetPosition() != job.frame) job.render->Seek(job.frame, &reached);
    } catch (...) {
        // A render that throws has broken its contract; the pool thread must live on.
    }
    job.render.Reset();
}

void SeekQueue::Submit(std::vector<SeekJob> jobs) {
    if (jobs.empty()) return;
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_bStopping) {
        m_nSubmitted += static_cast<std::int64_t>(jobs.size());
        m_nCompleted += static_cast<std::int64_t>(jobs.size());
        lock.unlock();
        jobs.clear();  // the references go outside the lock
        return;
    }
    if (!StartThreads()) {
        m_nSubmitted += static_cast<std::int64_t>(jobs.size());
        lock.unlock();
        for (SeekJob& job : jobs) RunSeekJob(job), Finished(nullptr);
        return;
    }
    for (SeekJob& job : jobs) m_queue.push_back(std::move(job));
    m_nSubmitted += static_cast<std::int64_t>(jobs.size());
    lock.unlock();
    m_work.notify_all();
}

bool SeekQueue::StartThreads() {
    if (!m_threads.empty()) return true;
    if (m_bStopping) return false;
    try {
        Register(shared_from_this());
    } catch (const std::exception&) {
        return false;  // no room to note the queue for the exit: the jobs run on the caller
    }
    for (int i = 0; i < kThreadCount; ++i) {
        try {
            m_threads.emplace_back([self = shared_from_this()] { self->WorkerLoop(); });
        } catch (const std::system_error&) {
            break;  // run with the threads that started, or synchronously with none
        }
    }
    return !m_threads.empty();
}

bool SeekQueue::OnPoolThread() {
    const auto me = std::this_thread::get_id();
    return std::any_of(m_threads.begin(), m_threads.end(), [me](const std::thread& t) { return t.get_id() == me; });
}

bool SeekQueue::Drain() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (OnPoolThread()) return false;
    m_idle.wait(lock, [this] { return m_nCompleted >= m_nSubmitted; });
    return true;
}

std::int64_t SeekQueue::Completed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCompleted;
}

void SeekQueue::Withdraw(IMoxRender* render) {
    std::vector<SeekJob> dropped;  // released outside the lock
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->render.Get() != render) {
                ++it;
                continue;
            }
            dropped.push_back(std::move(*it));
            it = m_queue.erase(it);
        }
        m_nCompleted += static_cast<std::int64_t>(dropped.size());
    }
    if (!dropped.empty()) m_idle.notify_all();
    dropped.clear();
}

std::deque<SeekJob>::iterator SeekQueue::NextRunnable() {
    return std::find_if(m_queue.begin(), m_queue.end(), [this](const SeekJob& job) {
        return std::find(m_busy.begin(), m_busy.end(), job.render.Get()) == m_busy.end();
    });
}

void SeekQueue::WorkerLoop() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        auto next = NextRunnable();
        if (m_bStopping) return;  // what is still queued is dropped
        if (next == m_queue.end()) {
            m_work.wait(lock);
            continue;
        }
        SeekJob job = std::move(*next);
        m_queue.erase(next);
        IMoxRender* render = job.render.Get();
        m_busy.push_back(render);
        lock.unlock();
        RunSeekJob(job);  // the reference is dropped here, outside the lock
        Finished(render);
        lock.lock();
    }
}

void SeekQueue::Finished(IMoxRender* render) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (render) m_busy.erase(std::find(m_busy.begin(), m_busy.end(), render));
        ++m_nCompleted;
    }
    // Another thread may wait for this render to be free, and Drain for the count.
    m_work.notify_all();
    m_idle.notify_all();
}

std::vector<SeekJob> SeekQueue::TakeQueued() {
    std::vector<SeekJob> dropped;
    dropped.reserve(m_queue.size());
    for (SeekJob& job : m_queue) dropped.push_back(std::move(job));
    m_queue.clear();
    m_nCompleted += static_cast<std::int64_t>(dropped.size());
    return dropped;
}

void SeekQueue::Stop() {
    std::vector<std::thread> threads;
    std::vector<SeekJob> dropped;  // released outside the lock
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStopping = true;
        threads.swap(m_threads);
        dropped = TakeQueued();
    }
    m_work.notify_all();
    m_idle.notify_all();
    dropped.clear();
    if (ProcessEnding()) {
        for (std::thread& t : threads) t.detach();  // the system ended them: nobody waits
        return;
    }
    for (std::thread& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

void SeekQueue::StopAll() {
    std::vector<std::shared_ptr<SeekQueue>> queues;
    {
        LiveQueues& live = Live();
        std::lock_guard<std::mutex> hold(live.lock);
        for (const auto& q : live.queues)
            if (auto queue = q.lock()) queues.push_back(std::move(queue));
    }
    for (const auto& queue : queues) queue->Stop();
}

}  // namespace moxrt
