// The encode worker, its queue and its pool of target frames.
#include "EncodeQueue.h"

namespace moxhost {
namespace {
constexpr std::size_t kFrames = 5;  // frames in flight: rendered ahead of the encoder
}

EncodeQueue::EncodeQueue(Mp4Encoder& encoder, std::int32_t width, std::int32_t height)
    : m_encoder(encoder), m_width(width), m_height(height), m_worker([this] { Work(); }) {}

EncodeQueue::~EncodeQueue() {
    std::string ignored;
    Close(&ignored);
}

CMoxComPtr<IMoxFrame> EncodeQueue::Target(std::string* error) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_failed || !m_free.empty() || m_made < kFrames; });
    if (m_failed) return *error = m_error, CMoxComPtr<IMoxFrame>();
    if (!m_free.empty()) {
        CMoxComPtr<IMoxFrame> frame = std::move(m_free.back());
        m_free.pop_back();
        return frame;
    }
    ++m_made;
    hold.unlock();
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(m_width, m_height);
    if (!frame) *error = "cannot create a frame";
    return frame;
}

void EncodeQueue::Push(CMoxComPtr<IMoxFrame> picture, std::vector<std::uint8_t> sound) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_jobs.push_back(Job{std::move(picture), std::move(sound)});
    m_changed.notify_all();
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

bool EncodeQueue::EncodeJob(const Job& job, std::string* error) {
    CMoxComPtr<IMoxImage> image;
    job.picture->GetImage(image.Out());
    if (!image || !image->GetBits()) return *error = "a rendered frame has no picture", false;
    return m_encoder.WriteVideo(image->GetBits(), image->GetStride(), error) &&
           m_encoder.WriteAudio(job.sound.data(), static_cast<std::uint32_t>(job.sound.size()), error);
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
        }
        std::string error;
        const bool ok = EncodeJob(job, &error);
        std::lock_guard<std::mutex> hold(m_lock);
        m_free.push_back(std::move(job.picture));
        if (!ok) {
            m_failed = true;
            m_error = error;
            m_jobs.clear();
        }
        m_changed.notify_all();
        if (!ok) return;
    }
}

}  // namespace moxhost
