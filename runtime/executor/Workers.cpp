// The shared workers' queue and threads.
#ifdef _WIN32
#include <windows.h>
#endif
#include <algorithm>
#include <new>
#include <system_error>
#include "executor/Workers.h"

namespace moxrt {
namespace {

#ifdef _WIN32
// While a Windows process ends, the system has already ended every other thread before
// the libraries' static objects go (DLL_PROCESS_DETACH): a task on a worker never
// finishes then, and nobody may wait for it. RtlDllShutdownInProgress says so.
bool ProcessEnding() {
    using Query = unsigned char(__stdcall*)();
    static const Query query = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        void* entry = ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")) : nullptr;
        return reinterpret_cast<Query>(entry);
    }();
    return query && query() != 0;
}
#else
// Elsewhere the threads run on until the static objects are gone.
bool ProcessEnding() { return false; }
#endif

}  // namespace

Workers& Workers::Process() {
    static Workers workers(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 2, kMaxThreads));
    return workers;
}

Workers::Workers(std::size_t threads) : m_count(std::max<std::size_t>(threads, 1)) {}

Workers::~Workers() {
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
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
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
