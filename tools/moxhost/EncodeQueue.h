// Encoding beside rendering: the host's thread renders the next frames while a worker
// thread converts and encodes the earlier ones. A short bounded queue between them keeps
// memory flat; a failed encode stops the queue and its reason is kept.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Encoder.h"

namespace moxhost {

class EncodeQueue {
public:
    explicit EncodeQueue(Mp4Encoder& encoder);
    ~EncodeQueue();  // joins the worker (after Close)
    EncodeQueue(const EncodeQueue&) = delete;
    EncodeQueue& operator=(const EncodeQueue&) = delete;

    /// Queues one frame's picture (packed rows of the given stride) and sound; waits while
    /// the queue is full. False once encoding has failed.
    bool Push(const std::uint8_t* bgra, std::int32_t stride, std::int32_t height, const std::uint8_t* sound,
              std::uint32_t soundBytes, std::string* error);
    /// Waits until everything queued is encoded; false with the reason when encoding failed.
    bool Close(std::string* error);

private:
    struct Job {
        std::vector<std::uint8_t> picture, sound;
        std::int32_t stride = 0;
    };
    void Work();

    Mp4Encoder& m_encoder;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<std::vector<std::uint8_t>> m_spare;  // picture buffers to reuse
    bool m_closed = false, m_failed = false;
    std::string m_error;
    std::thread m_worker;
};

}  // namespace moxhost
