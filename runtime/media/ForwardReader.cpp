// The forward read-ahead task and the hand-over of its pictures.
#include "media/ForwardReader.h"
#include <new>
#include <utility>

namespace moxrt::media {

bool ForwardReader::Full() const {
    return m_count >= kDepth || (m_count > 0 && m_ready[(m_first + m_count - 1) % kDepth].hr != S_OK);
}

void ForwardReader::Start(StreamDecoder* decoder) {
    std::shared_ptr<TaskState> task;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_bRunning || Full()) return;  // a running task sees the room Take made
        try {
            task = std::make_shared<TaskState>();
        } catch (const std::bad_alloc&) {
            return;  // the stream decodes on its own thread, as without read-ahead
        }
        m_bRunning = true;
    }
    // The task reaches this object only after Begin, and Join (the destructor's too)
    // either withdraws it before that or waits for it to finish.
    const bool queued = Workers::Process().Submit([this, task, decoder] {
        if (task->Begin()) Run(decoder);
        task->Finish();
    });
    std::lock_guard<std::mutex> hold(m_lock);
    if (queued)
        m_task = std::move(task);
    else
        m_bRunning = false;
}

void ForwardReader::Run(StreamDecoder* decoder) {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_bStop && !Full()) {
        Slot& slot = m_ready[(m_first + m_count) % kDepth];  // Take never reaches it
        hold.unlock();
        if (!slot.frame) slot.frame = NewFrame();
        const bool framed = slot.frame != nullptr;
        if (framed) slot.hr = decoder->Receive(slot.frame.get());
        hold.lock();
        if (!framed) break;  // nothing taken from the decoder: the stream decodes it
        ++m_count;
        m_changed.notify_all();
    }
    m_bRunning = false;
    m_changed.notify_all();
}

void ForwardReader::Join() {
    std::shared_ptr<TaskState> task;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        task = std::move(m_task);
        m_bStop = true;
    }
    if (task && !task->Withdraw()) task->Wait();
    std::lock_guard<std::mutex> hold(m_lock);
    m_bStop = false;
    m_bRunning = false;
}

bool ForwardReader::Take(FramePtr* frame, HRESULT* hr) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_count == 0 && m_bRunning && m_task && m_task->Withdraw()) {
        m_task.reset();
        m_bRunning = false;  // no worker came to it: the stream decodes the picture itself
    }
    m_changed.wait(hold, [this] { return m_count > 0 || !m_bRunning; });
    if (m_count == 0) return false;
    Slot& slot = m_ready[m_first];
    std::swap(*frame, slot.frame);  // the slot keeps the caller's old frame for reuse
    *hr = slot.hr;
    m_first = (m_first + 1) % kDepth;
    --m_count;
    return true;
}

void ForwardReader::Clear() {
    for (Slot& slot : m_ready)
        if (slot.frame) av_frame_unref(slot.frame.get());
    m_first = m_count = 0;
}

}  // namespace moxrt::media
