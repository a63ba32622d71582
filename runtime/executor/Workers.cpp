// The shared workers' queue and threads.
#include "executor/Workers.h"
#include <algorithm>
#include <new>
#include <system_error>
#include "executor/ProcessExit.h"

namespace moxrt {
namespace {
void StopProcessWorkers() { Workers::Process().Stop(); }
}  // namespace

Workers& Workers::Process() {
    // Never destroyed: a seek still running on the prepare executor's threads while the
    // process ends may use it. Its threads end at the platform's exit (Stop).
    static Workers* workers = [] {
        AtPlatformExit(ExitPhase::kWorkers, StopProcessWorkers);
        return new Workers(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 2, kMaxThreads));
    }();
    return *workers;
}

Workers::Workers(std::size_t threads) : m_count(std::max<std::size_t>(threads, 1)) {}

Workers::~Workers() { Stop(); }

void Workers::Stop() {
    if (ProcessEnding()) {
        for (std::thread& t : m_threads) t.detach();  // the system ended them
        return;
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bStopping = true;
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // the process ends from a task: this thread cannot wait for itself
        else if (t.joinable())
            t.join();
    }
}

bool Workers::StartThreads() {
    if (!m_threads.empty()) return true;
    try {
        for (std::size_t i = 0; i < m_count; ++i) m_threads.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return !m_threads.empty();
}

bool Workers::Submit(std::function<void()> work) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_bStopping || !StartThreads()) return false;
    try {
        m_queue.push_back(std::move(work));
    } catch (const std::bad_alloc&) {
        return false;
    }
    hold.unlock();
    m_wake.notify_one();
    return true;
}

// Runs queued work until stopped with nothing left in the queue.
void Workers::Loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_bStopping || !m_queue.empty(); });
            if (m_queue.empty()) return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            work();
        } catch (...) {  // a task reports its own failures; none may end a worker
        }
    }
}

void TaskState::Finish() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bFinished = true;
    }
    m_done.notify_all();
}

bool TaskState::Finished() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bFinished;
}

void TaskState::Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_done.wait(hold, [this] { return m_bFinished || ProcessEnding(); });
}

}  // namespace moxrt
