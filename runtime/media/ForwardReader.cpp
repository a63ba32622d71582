// The forward read-ahead task and the hand-over of its pictures.
#include "media/ForwardReader.h"
#include <new>
#include <utility>

namespace moxrt::media {

void ForwardReader::Start(StreamDecoder* decoder) {
    Join();
    const bool ended = m_count > 0 && m_ready[(m_first + m_count - 1) % kDepth].hr != S_OK;
    if (m_count >= kDepth || ended) return;
    std::shared_ptr<TaskState> task;
    try {
        task = std::make_shared<TaskState>();
    } catch (const std::bad_alloc&) {
        return;  // the stream decodes on its own thread, as without read-ahead
    }
    // The task reaches this object only after Begin, and Join (the destructor's too)
    // either withdraws it before that or waits for it to finish.
    if (!Workers::Process().Submit([this, task, decoder] {
            if (task->Begin()) Run(decoder);
            task->Finish();
        }))
        return;
    m_task = std::move(task);
}

void ForwardReader::Run(StreamDecoder* decoder) {
    while (m_count < kDepth) {
        Slot& slot = m_ready[(m_first + m_count) % kDepth];
        if (!slot.frame) slot.frame = NewFrame();
        if (!slot.frame) return;  // nothing taken from the decoder: the stream decodes it
        slot.hr = decoder->Receive(slot.frame.get());
        ++m_count;
        if (slot.hr != S_OK) return;  // the end, or a failure the stream reports in turn
    }
}

void ForwardReader::Join() {
    if (!m_task) return;
    if (!m_task->Withdraw()) m_task->Wait();
    m_task.reset();
}

bool ForwardReader::Take(FramePtr* frame, HRESULT* hr) {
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
