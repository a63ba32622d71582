// Reading ahead while a video stream plays on: after a frame is shown, a task on the
// platform's shared workers decodes the next pictures (a ring of kDepth decoder frames of
// its own, apart from the picture cache) with the stream's own decoder, while the host
// converts and composes the current one. The stream takes pictures from the ring as they
// are ready, and takes the decoder back (Join) before it uses it for anything else, so the
// decoder is only ever used by one thread at a time and pictures come out in the order
// they always did: what is read ahead is what the stream would have decoded next.
#pragma once
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include "executor/Workers.h"
#include "media/StreamDecoder.h"

namespace moxrt::media {

class ForwardReader {
public:
    static constexpr std::size_t kDepth = 2;

    ForwardReader() = default;
    ~ForwardReader() { Join(); }
    ForwardReader(const ForwardReader&) = delete;
    ForwardReader& operator=(const ForwardReader&) = delete;

    /// Decodes, on the workers, until kDepth pictures wait (or the stream ends); a task
    /// already running goes on filling the ring. The decoder is the task's until Join.
    void Start(StreamDecoder* decoder);
    /// The decoder is the caller's again: takes back a task no worker has begun, or stops
    /// the one running after its picture and waits for it.
    void Join();
    /// The next picture read ahead, swapped into *frame with the result of decoding it
    /// (S_OK, S_FALSE at the end, or a failure); waits while the task decodes it. False
    /// when none waits and none is being decoded (the task was withdrawn).
    bool Take(FramePtr* frame, HRESULT* hr);
    /// Lets go of what was read ahead (a seek makes it stale). After Join.
    void Clear();

private:
    struct Slot {
        FramePtr frame;
        HRESULT hr = S_OK;
    };
    void Run(StreamDecoder* decoder);
    bool Full() const;  // under m_lock: nothing more to read ahead

    std::mutex m_lock;  // a leaf; never held while decoding
    std::condition_variable m_changed;
    // A ring: m_count pictures from m_first on. The slot after them is the task's while it
    // decodes into it (no allocation between a picture's decoding and its place here).
    std::array<Slot, kDepth> m_ready;
    std::size_t m_first = 0, m_count = 0;
    bool m_bRunning = false;  // a task is queued or decoding
    bool m_bStop = false;     // Join asks the task to end after its picture
    std::shared_ptr<TaskState> m_task;
};

}  // namespace moxrt::media
