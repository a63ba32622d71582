// A render double for the executor tests: counts its references, records the seeks it
// receives, notices overlapping calls, and guards its state with a mutex.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "mox/IMoxRender.h"
#include "mox/MoxGuids.h"

// Stands in for a real render and records what an executor does to it from several threads. A seek
// passes through an entry counter, stores its frame under the mutex, then optionally sleeps and
// runs a callback before it leaves the counter, which makes overlapping seeks visible. The mutex
// guards the position and the seek list, while the reference count and overlap flag are atomic and
// can be read without it. The delay and the callback have no guard, so a test sets them before it
// submits seeks.
class FakeRender final : public IMoxRender {
public:
    explicit FakeRender(std::int32_t position = -1) : m_position(position) {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = (iid == IID_IUnknown || iid == IID_IMoxRender) ? static_cast<IMoxRender*>(this) : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The test owns the object: the count only tells whether references came back.
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    // Reaching zero deletes nothing, so a double can live on the stack or in a vector. The count
    // starts at 1 for the test's own hold, and a return to 1 means the executor gave back what it
    // took.
    ULONG Release() override { return static_cast<ULONG>(--m_refs); }

    HRESULT Prepare(IMoxFrame*) override { return Touch(); }
    HRESULT Render(IMoxFrame*) override { return Touch(); }
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override {
        // Entering comes before the lock. Otherwise a second seek would wait at the mutex
        // unnoticed while the first one held it.
        Enter();
        {
            // The lock covers only the recording. It is released before the sleep and the
            // callback, so other threads can still call Prepare or GetPosition during a slow seek,
            // and the callback may use this render without deadlocking.
            std::lock_guard<std::mutex> lock(m_lock);
            m_seeks.push_back(frame);
            m_position = frame;
        }
        if (reached) *reached = frame;
        if (m_delay.count()) std::this_thread::sleep_for(m_delay);
        if (m_onSeek) m_onSeek();
        Leave();
        return S_OK;
    }
    HRESULT Advance(std::int32_t count, std::int32_t* done) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_position += count;
        if (done) *done = count;
        return S_OK;
    }
    std::int32_t GetPosition() override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_position;
    }
    HRESULT Close() override { return S_OK; }
    HRESULT Control(std::int32_t, std::intptr_t, std::uint32_t*) override { return E_NOTIMPL; }

    std::vector<std::int32_t> Seeks() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seeks;
    }
    std::int32_t References() const { return m_refs; }
    bool Overlapped() const { return m_overlapped; }
    void SetDelay(std::chrono::microseconds delay) { m_delay = delay; }
    /// Runs at the end of every seek, on the seeking thread.
    void OnSeek(std::function<void()> f) { m_onSeek = std::move(f); }

private:
    HRESULT Touch() {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_touches;
        return S_OK;
    }
    void Enter() {
        // fetch_add returns the count before the addition: 0 for a lone seek, 1 or more when
        // another is still inside. The flag is never cleared, so one overlap stays visible until
        // the test ends. Only seeks are counted here; Prepare, Render and Advance do not enter.
        if (m_inSeek.fetch_add(1) != 0) m_overlapped = true;
    }
    void Leave() { m_inSeek.fetch_sub(1); }

    std::atomic<std::int32_t> m_refs{1};
    std::atomic<std::int32_t> m_inSeek{0};
    std::atomic<bool> m_overlapped{false};
    std::mutex m_lock;
    std::int32_t m_position;
    std::int32_t m_touches = 0;
    std::vector<std::int32_t> m_seeks;
    std::chrono::microseconds m_delay{0};
    std::function<void()> m_onSeek;
};
