// A few threads that split one piece of work into bands and run them at once, the
// calling thread taking bands too; used to spread a picture's conversion over cores.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace moxhost {

class SliceWorkers {
public:
    /// helpers: threads beside the caller (0 runs everything on the caller).
    explicit SliceWorkers(int helpers);
    ~SliceWorkers();  // joins the helpers
    SliceWorkers(const SliceWorkers&) = delete;
    SliceWorkers& operator=(const SliceWorkers&) = delete;

    /// Runs work(0) ... work(count - 1), each once, and returns when all have finished.
    /// One Run at a time.
    void Run(int count, const std::function<void(int)>& work);
    /// Threads that take part in a Run: the helpers and the caller.
    int Threads() const { return static_cast<int>(m_threads.size()) + 1; }

private:
    void Help();
    bool RunOne(std::unique_lock<std::mutex>& hold);

    std::mutex m_lock;
    std::condition_variable m_work, m_finished;
    const std::function<void(int)>* m_job = nullptr;
    int m_count = 0, m_next = 0, m_left = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace moxhost
