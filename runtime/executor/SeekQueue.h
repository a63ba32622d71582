// The work of the prepare executor: a queue of pending seeks, each holding one render
// reference, run by a small pool of threads. Seeks of one render run one at a time and
// in the order they were submitted. When the queue stops (its executor's last release,
// the process's exit, the platform library's unload) the seeks still queued are dropped
// and the ones running finish before it returns.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "mox/IMoxRender.h"
#include "mox/MoxPtr.h"

namespace moxrt {

struct SeekJob {
    CMoxComPtr<IMoxRender> render;
    std::int32_t frame = 0;
};

/// Makes the seek: when the render stands elsewhere, Seek(frame); then drops the reference.
void RunSeekJob(SeekJob& job) noexcept;

/// Shared between the executor object and its threads, so a thread that outlives the
/// object (its last reference dropped during a seek on that very thread) stays valid.
class SeekQueue : public std::enable_shared_from_this<SeekQueue> {
public:
    static constexpr int kThreadCount = 2;

    /// Queues the jobs (their references move in). Starts the threads on first use; when
    /// none can be started, runs the jobs on the calling thread instead. Once stopped,
    /// drops them (they count as completed).
    void Submit(std::vector<SeekJob> jobs);
    /// Waits until every job submitted so far has run. false (no wait) when called on one
    /// of the queue's own threads, which would wait for itself.
    bool Drain();
    std::int64_t Completed();
    /// Drops the queued (not running) jobs of this render; they count as completed.
    void Withdraw(IMoxRender* render);
    /// Drops the queued jobs (they count as completed), lets the running ones finish and
    /// joins the threads (a calling pool thread is detached instead; it ends on its own
    /// after its job). Later Submits drop their jobs.
    void Stop();
    /// Stops every queue of the process that has threads (at the platform's exit).
    static void StopAll();

private:
    bool StartThreads();                           // under m_lock
    bool OnPoolThread();                           // under m_lock
    std::deque<SeekJob>::iterator NextRunnable();  // under m_lock
    void WorkerLoop();
    void Finished(IMoxRender* render);
    std::vector<SeekJob> TakeQueued();  // under m_lock: the queued jobs, counted as completed

    // Lock order: m_lock is a leaf. It is never held while a render is called or
    // released (Seek, GetPosition, Release), since renders take their own locks and
    // may submit more work.
    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::deque<SeekJob> m_queue;
    std::vector<IMoxRender*> m_busy;  // renders being sought now; compared, never called
    std::vector<std::thread> m_threads;
    std::int64_t m_nSubmitted = 0;
    std::int64_t m_nCompleted = 0;
    bool m_bStopping = false;
};

}  // namespace moxrt
