// Reading ahead for a video stream played backwards. While the host shows the pictures
// of one cached run, a task on the platform's shared workers decodes the run before it,
// with a demuxer and decoder of its own, and puts its pictures in the process's picture
// cache: when the host steps past the start of the run, the pictures before it are there.
//
// One task at a time per stream. The stream stops it when the direction changes (a
// seek without the backward hint) and waits for it when it closes; a task that is
// stopped puts nothing more in the cache. The task's decoder is its own, so the stream's
// decoder and the task never share FFmpeg state; they meet only in the cache.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include "cache/PictureCache.h"
#include "executor/Workers.h"
#include "media/StreamDecoder.h"

namespace moxrt::media {

class BackwardReader {
public:
    BackwardReader() = default;
    ~BackwardReader();
    BackwardReader(const BackwardReader&) = delete;
    BackwardReader& operator=(const BackwardReader&) = delete;

    /// What a task decodes: the stream `index` of source, its codec parameters (copied),
    /// time zero and frame rate of the picture times, and the track its pictures go to.
    HRESULT Configure(const MediaSource& source, int index, const AVCodecParameters* params, std::int64_t timeZero,
                      double fps, const cache::TrackKey& key, std::shared_ptr<StreamCounters> counters);

    /// Starts decoding, on the workers, the pictures before `until` (the first picture of
    /// a cached run, or the keyframe by the index); `from` is where the index puts the
    /// keyframe before (how far back the task reaches). False when a task still runs,
    /// or the run before `until` was tried before and gave nothing (the file's start).
    bool Start(std::int64_t from, std::int64_t until);
    /// Whether a task runs (or waits to run).
    bool Busy() const { return m_task && !m_task->Finished(); }
    /// Whether the running task's pictures will show `time`. A task goes on past `until`
    /// to the next keyframe or cached picture (kPastUntil at most): an index may give a
    /// keyframe's decoding time, a few frames before its picture.
    bool Covers(std::int64_t time) const { return Busy() && time >= m_from && time < m_until + kPastUntil; }
    static constexpr std::int64_t kPastUntil = 10000000;  // one second
    /// Waits for the running task, if any.
    void Wait() const {
        if (m_task) m_task->Wait();
    }
    /// Ends the running task soon, without waiting for it.
    void Stop() const {
        if (m_task) m_task->Cancel();
    }
    /// Stops and waits for the running task, then closes the task's demuxer and decoder
    /// (the next task opens them again).
    void Release();

private:
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    std::shared_ptr<TaskState> m_task;
    std::int64_t m_from = 0, m_until = 0;
};

}  // namespace moxrt::media
