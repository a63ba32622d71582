// The encode worker and its bounded queue.
#include "EncodeQueue.h"
#include <cstring>

namespace moxhost {
namespace {
constexpr std::size_t kDepth = 4;  // frames rendered ahead of the encoder
}

EncodeQueue::EncodeQueue(Mp4Encoder& encoder) : m_encoder(encoder), m_worker([this] { Work(); }) {}

EncodeQueue::~EncodeQueue() {
    std::string ignored;
    Close(&ignored);
}

bool EncodeQueue::Push(const std::uint8_t* bgra, std::int32_t stride, std::int32_t height, const std::uint8_t* sound,
                       std::uint32_t soundBytes, std::string* error) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_failed || m_jobs.size() < kDepth; });
    if (m_failed) return *error = m_error, false;
    Job job;
    if (!m_spare.empty()) {
        job.picture = std::move(m_spare.back());
        m_spare.pop_back();
    }
    hold.unlock();
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    job.picture.resize(bytes);
    std::memcpy(job.picture.data(), bgra, bytes);
    if (sound && soundBytes) job.sound.assign(sound, sound + soundBytes);
    job.stride = stride;
    hold.lock();
    m_jobs.push_back(std::move(job));
    m_changed.notify_all();
    return true;
}

bool EncodeQueue::Close(std::string* error) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }
    if (m_worker.joinable()) m_worker.join();
    if (m_failed) *error = m_error;
    return !m_failed;
}

void EncodeQueue::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [&] { return m_closed || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_changed.notify_all();
        }
        std::string error;
        const bool ok = m_encoder.WriteVideo(job.picture.data(), job.stride, &error) &&
                        m_encoder.WriteAudio(job.sound.data(), static_cast<std::uint32_t>(job.sound.size()), &error);
        std::lock_guard<std::mutex> hold(m_lock);
        m_spare.push_back(std::move(job.picture));
        if (!ok) {
            m_failed = true;
            m_error = error;
            m_jobs.clear();
            m_changed.notify_all();
            return;
        }
    }
}

}  // namespace moxhost
