// The platform's shared workers: a few threads of the runtime that run short background
// tasks for its objects (a video stream decoding ahead while its host composes). Objects
// of the component never start threads of their own; the platform does this for them.
//
// A task runs once, on one of the workers, in the order submitted. Whoever submits a
// task owns its cancellation and waits for it (see Task below): the pool neither drops
// nor interrupts work, and at the end of the process (or when the platform library is
// unloaded) it runs what is queued, then joins (on Windows, where the system has ended
// the threads by then, it lets them go and no one waits for a task). The prepare
// executor's queues stop before it, so a seek running there may still use it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace moxrt {

class Workers {
public:
    /// The process's workers (at most kMaxThreads, started on first use).
    static Workers& Process();

    explicit Workers(std::size_t threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    /// Queues the work; false when it cannot be queued (out of memory, no thread could
    /// be started, or the pool has stopped), and then the work is not run.
    bool Submit(std::function<void()> work);
    /// Runs what is queued, then joins the threads; Submit refuses work from then on.
    void Stop();

    static constexpr std::size_t kMaxThreads = 4;

private:
    bool StartThreads();  // under m_lock
    void Loop();

    std::mutex m_lock;  // a leaf: no work runs while it is held
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_count = 0;
    bool m_bStopping = false;
};

/// One task's life as its submitter sees it: cancelled by a flag the task reads between
/// steps, and waited for until it has let go of everything it uses.
class TaskState {
public:
    void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    /// The task's first step: false when its submitter took it back (Withdraw) before a
    /// worker came to it; then it does nothing but Finish.
    bool Begin() {
        int queued = kQueued;
        return m_state.compare_exchange_strong(queued, kRunning);
    }
    /// Takes a task back that no worker has begun: true when it will do nothing (no need
    /// to wait for it), false when it runs or ran.
    bool Withdraw() {
        int queued = kQueued;
        return m_state.compare_exchange_strong(queued, kWithdrawn);
    }
    /// Called by the task as its last step.
    void Finish();
    bool Finished();
    /// Waits until Finish.
    void Wait();

private:
    static constexpr int kQueued = 0, kRunning = 1, kWithdrawn = 2;
    std::atomic<int> m_state{kQueued};
    std::atomic<bool> m_cancel{false};
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_bFinished = false;
};

}  // namespace moxrt
