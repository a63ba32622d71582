// The backward read-ahead task: seek to the keyframe before the run's start, decode up
// to it, and give every sound picture on the way to the cache with its successor's time,
// so that the new run joins the one after it.
#include "media/BackwardReader.h"
#include <algorithm>
#include <deque>
#include <vector>
#include "media/PictureJudge.h"
#include "media/ProbedFiles.h"
#include "mox/MoxFrmRateCalc.h"

namespace moxrt::media {
namespace {
constexpr std::int64_t kSecond = 10000000;

}  // namespace

struct BackwardReader::Worker {
    MediaSource source;
    int index = 0;
    ParamsPtr params;
    std::int64_t timeZero = 0;
    double fps = 25.0;
    cache::TrackKey key;
    std::shared_ptr<StreamCounters> counters;
    // Used by one task at a time (a task starts only after the one before finished).
    StreamDecoder decoder;
    bool opened = false, broken = false;
    std::atomic<std::int64_t> failedUntil{cache::kUnknown};  // the last run start that gave nothing

    void Run(const TaskState& task, std::int64_t until);

private:
    enum class Outcome { kKept, kNothing, kStopped };
    Outcome DecodeRun(const TaskState& task, std::int64_t seek, std::int64_t until);
    struct Stretch;
};

// The pictures of one unbroken stretch, held until their successor is known.
struct BackwardReader::Worker::Stretch {
    std::deque<FramePtr> frames;
    std::vector<cache::RunPicture> pictures;
    std::uint64_t bytes = 0;
    std::size_t kept = 0;

    void Add(FramePtr frame, std::int64_t time, std::uint64_t capacity) {
        bytes += cache::PictureCache::PictureBytes(frame.get());
        pictures.push_back(cache::RunPicture{frame.get(), time});
        frames.push_back(std::move(frame));
        // More than the cache holds: the earliest would be refused anyway (the pictures
        // nearest the run's end are the ones kept), so they are let go at once.
        while (bytes > capacity && !frames.empty()) {
            bytes -= cache::PictureCache::PictureBytes(frames.front().get());
            frames.pop_front();
            pictures.erase(pictures.begin());
        }
    }
    void Give(const cache::TrackKey& key, std::int64_t end, std::int64_t playhead, StreamCounters& counters) {
        if (!pictures.empty()) {
            const std::size_t n = cache::PictureCache::Process().InsertRun(key, pictures, end, playhead);
            kept += n;
            counters.readAhead.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
        }
        pictures.clear();
        frames.clear();
        bytes = 0;
    }
};

BackwardReader::~BackwardReader() {
    Stop();
    Wait();
}

HRESULT BackwardReader::Configure(const MediaSource& source, int index, const AVCodecParameters* params,
                                  std::int64_t timeZero, double fps, const cache::TrackKey& key,
                                  std::shared_ptr<StreamCounters> counters) {
    auto worker = std::make_shared<Worker>();
    worker->source = source;
    worker->index = index;
    if (params) {
        worker->params.reset(avcodec_parameters_alloc());
        if (!worker->params || avcodec_parameters_copy(worker->params.get(), params) < 0) return E_OUTOFMEMORY;
    }
    worker->timeZero = timeZero;
    worker->fps = fps;
    worker->key = key;
    worker->counters = std::move(counters);
    m_worker = std::move(worker);
    return S_OK;
}

void BackwardReader::Release() {
    Stop();
    Wait();
    if (!m_worker) return;
    m_worker->decoder.Close();  // no task runs: the worker is this thread's
    m_worker->opened = false;
}

bool BackwardReader::Start(std::int64_t from, std::int64_t until) {
    if (!m_worker || Busy() || m_worker->failedUntil.load() == until) return false;
    auto task = std::make_shared<TaskState>();
    std::shared_ptr<Worker> worker = m_worker;
    // The task lets go of the worker before it says it finished: once the stream has
    // waited for it, the stream's reference is the last (its file closes with the stream).
    const bool queued = Workers::Process().Submit([worker, task, until]() mutable {
        worker->Run(*task, until);
        worker.reset();
        task->Finish();
    });
    if (!queued) return false;
    m_task = std::move(task);
    m_from = from;
    m_until = until;
    return true;
}

void BackwardReader::Worker::Run(const TaskState& task, std::int64_t until) {
    if (!opened && !broken) {
        std::string message;
        broken = FAILED(decoder.Open(source, index, params.get(), counters, &message));
        opened = !broken;
    }
    if (broken) return;
    // The keyframe the index names may lie after the run's start (open groups, sparse
    // indexes): step back further, as the stream's own seek does.
    const std::int64_t frame = FrameNumberToPTS(1, fps);
    // A seek to the frame before the run lands on the keyframe before it (`from`, by the
    // index, only says how far that is: some containers index decoding times).
    const std::int64_t seeks[] = {until - frame, until - kSecond, until - 5 * kSecond};
    for (std::int64_t seek : seeks) {
        const Outcome outcome = DecodeRun(task, seek, until);
        if (outcome != Outcome::kNothing) return;
        if (seek <= 0) break;  // decoded from the start: nothing lies before
    }
    failedUntil.store(until);
}

BackwardReader::Worker::Outcome BackwardReader::Worker::DecodeRun(const TaskState& task, std::int64_t seek,
                                                                  std::int64_t until) {
    const std::uint64_t capacity = cache::PictureCache::Process().Statistics().capacity;
    AVStream* st = decoder.Stream();
    decoder.SeekBefore(From100ns(std::max<std::int64_t>(seek, 0) + timeZero, st->time_base));
    // The run ends at the first keyframe from `until` on (half a frame early, for times
    // rounded on the way): nothing after it is decoded.
    decoder.EndAtKeyframeFrom(From100ns(until - FrameNumberToPTS(1, fps) / 2 + timeZero, st->time_base));
    PictureJudge judge;
    Stretch run;
    std::int64_t latest = INT64_MIN;
    for (;;) {
        if (task.Cancelled()) return Outcome::kStopped;
        FramePtr f = NewFrame();
        if (!f || decoder.Receive(f.get()) != S_OK) break;  // out of memory, or the data ended
        const bool stamped = Stamped(f.get());
        std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        const std::int64_t t = stamped ? To100ns(ts, st->time_base) - timeZero : latest;
        if (stamped && t >= until &&
            (f->key_frame || t >= until + kPastUntil || cache::PictureCache::Process().Contains(key, t))) {
            run.Give(key, t, until, *counters);  // joins the run that starts there
            return run.kept > 0 ? Outcome::kKept : Outcome::kNothing;
        }
        const bool ordered = stamped && t > latest;
        if (stamped) latest = std::max(latest, t);
        if (judge.Keepable(f.get(), stamped, ordered))
            run.Add(std::move(f), t, capacity);
        else
            run.Give(key, cache::kUnknown, until, *counters);  // the stretch ends here
    }
    run.Give(key, cache::kUnknown, until, *counters);
    return run.kept > 0 ? Outcome::kKept : Outcome::kNothing;
}

}  // namespace moxrt::media
