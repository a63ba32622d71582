// Encoding beside rendering: the host's thread renders the next frames while a worker
// thread converts and encodes the earlier ones. Rendered pictures change hands without a
// copy: the queue owns a few target frames, lends one for each frame to render and takes
// it back once encoded. A failed encode stops the queue and its reason is kept.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Component.h"
#include "Encoder.h"

namespace moxhost {

class EncodeQueue {
public:
    EncodeQueue(Mp4Encoder& encoder, std::int32_t width, std::int32_t height);
    ~EncodeQueue();  // joins the worker (after Close)
    EncodeQueue(const EncodeQueue&) = delete;
    EncodeQueue& operator=(const EncodeQueue&) = delete;

    /// A target frame to render the next picture into; waits while every frame is queued.
    /// Null once encoding has failed (the reason in *error) or no frame can be made.
    CMoxComPtr<IMoxFrame> Target(std::string* error);
    /// Queues the rendered picture (a frame from Target) and that frame's sound.
    void Push(CMoxComPtr<IMoxFrame> picture, std::vector<std::uint8_t> sound);
    /// Waits until everything queued is encoded; false with the reason when encoding failed.
    bool Close(std::string* error);

private:
    struct Job {
        CMoxComPtr<IMoxFrame> picture;
        std::vector<std::uint8_t> sound;
    };
    void Work();
    bool EncodeJob(const Job& job, std::string* error);

    Mp4Encoder& m_encoder;
    std::int32_t m_width, m_height;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<CMoxComPtr<IMoxFrame>> m_free;  // encoded frames, ready to render into again
    std::size_t m_made = 0;
    bool m_closed = false, m_failed = false;
    std::string m_error;
    std::thread m_worker;
};

}  // namespace moxhost
