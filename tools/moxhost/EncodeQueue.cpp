// The converting and encoding workers, their queues and their pools of frames.
#include "EncodeQueue.h"
#include <algorithm>

namespace moxhost {
namespace {
constexpr std::size_t kFrames = 5;    // BGRA frames in flight: rendered ahead of the converter
constexpr std::size_t kPictures = 3;  // YUV pictures in flight: converted ahead of the encoder
constexpr int kRowsPerBand = 256;     // a band of a 1080p picture: about a quarter

// hardware_concurrency may return 0 when the count is unknown, which gives no helpers. 8 cores
// give 2 helpers, and 16 or more give 3.
int Helpers() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 4, 0u, 3u)); }
}  // namespace

// The encoder is held by reference and must outlive the queue. The two threads are the last
// members declared, so the lock, the deques and the counters already exist when the loops start to
// use them.
EncodeQueue::EncodeQueue(MovieEncoder& encoder, std::int32_t width, std::int32_t height)
    : m_encoder(encoder),
      m_width(width),
      m_height(height),
      m_slices(Helpers()),
      m_converter([this] { ConvertLoop(); }),
      m_encoderThread([this] { EncodeLoop(); }) {}

EncodeQueue::~EncodeQueue() {
    std::string ignored;
    Close(&ignored);
}

CMoxComPtr<IMoxFrame> EncodeQueue::Target(std::string* error) {
    std::unique_lock<std::mutex> hold(m_lock);
    // Frames come back only once converted, so a slow converter holds the renderer here with at
    // most kFrames frames made. Failure is tested first, as no frame may ever return after it.
    m_changed.wait(hold, [&] { return m_failed || !m_free.empty() || m_made < kFrames; });
    if (m_failed) return *error = m_error, CMoxComPtr<IMoxFrame>();
    if (!m_free.empty()) {
        CMoxComPtr<IMoxFrame> frame = std::move(m_free.back());
        m_free.pop_back();
        return frame;
    }
    // Counted while the lock is held, then made without it, so the workers are not held up by the
    // allocation.
    ++m_made;
    hold.unlock();
    CMoxComPtr<IMoxFrame> frame = NewVideoFrame(m_width, m_height);
    if (!frame) *error = "cannot create a frame";
    return frame;
}

void EncodeQueue::Push(CMoxComPtr<IMoxFrame> picture, std::vector<std::uint8_t> sound) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_rendered.push_back(Job{std::move(picture), nullptr, std::move(sound)});
    // One condition variable serves the renderer and both workers, so waking a single waiter could
    // pick one whose condition is still false.
    m_changed.notify_all();
}

bool EncodeQueue::Close(std::string* error) {
    {
        // The lock must be released before the joins, since both workers need it to finish.
        // Closing lets the converter empty its queue and set m_convertDone, which in turn lets the
        // encoding thread empty its own. A second call finds nothing to join and returns the same
        // result.
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }
    if (m_converter.joinable()) m_converter.join();
    if (m_encoderThread.joinable()) m_encoderThread.join();
    if (m_failed) *error = m_error;
    return !m_failed;
}

// The caller holds m_lock. The first reason is kept, and queued work is dropped, so waiting
// threads wake and stop.
void EncodeQueue::FailLocked(const std::string& error) {
    if (!m_failed) m_error = error;
    m_failed = true;
    m_rendered.clear();
    m_converted.clear();
    m_changed.notify_all();
}

// A YUV picture to convert into: an encoded one again, or a new one while few exist.
EncoderPicturePtr EncodeQueue::FreePicture(std::string* error) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_failed || !m_pictures.empty() || m_madePictures < kPictures; });
    // Leaves *error empty: FailLocked already holds the first reason and ignores the one passed
    // later.
    if (m_failed) return nullptr;
    if (!m_pictures.empty()) {
        EncoderPicturePtr picture = std::move(m_pictures.back());
        m_pictures.pop_back();
        return picture;
    }
    ++m_madePictures;
    hold.unlock();
    EncoderPicturePtr picture = m_encoder.NewPicture();
    if (!picture) *error = "out of memory";
    return picture;
}

// Converts the rendered picture in bands of rows, each band on its own core.
bool EncodeQueue::Convert(Job& job, std::string* error) {
    CMoxComPtr<IMoxImage> image;
    job.picture->GetImage(image.Out());
    if (!image || !image->GetBits()) return *error = "a rendered frame has no picture", false;
    job.converted = FreePicture(error);
    YuvPlanes planes;
    if (!job.converted) return false;  // out of memory (said in *error), or encoding has failed
    // The encoder may still hold a reference to a reused picture's buffers. PlanesOf then gives it
    // new ones, so the plane pointers must be fetched anew for each picture.
    if (!m_encoder.PlanesOf(*job.converted, &planes)) return *error = "out of memory", false;
    const std::uint8_t* bits = image->GetBits();
    const int stride = image->GetStride();
    const RowConverter convert = m_encoder.Converter();
    const int bands = std::clamp(m_height / kRowsPerBand, 1, m_slices.Threads());
    // Rounded up to even, so no two bands share a 4:2:0 chroma row. With four bands, 1086 rows
    // give 271, then 272, and the last band takes the remaining 270.
    const int rows = (m_height / bands + 1) & ~1;
    m_slices.Run(bands, [&](int band) {
        const int top = band * rows, bottom = band + 1 == bands ? m_height : std::min(m_height, top + rows);
        convert(bits, stride, m_width, m_height, top, bottom, planes);
    });
    return true;
}

void EncodeQueue::ConvertLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [&] { return m_closed || m_failed || !m_rendered.empty(); });
            // Closing alone does not end the loop; frames still queued are converted first.
            if (m_failed || m_rendered.empty()) break;
            job = std::move(m_rendered.front());
            m_rendered.pop_front();
        }
        std::string error;
        const bool ok = Convert(job, &error);
        std::lock_guard<std::mutex> hold(m_lock);
        m_free.push_back(std::move(job.picture));
        if (!ok) {
            if (job.converted) m_pictures.push_back(std::move(job.converted));
            FailLocked(error);
            // Leaves the loop rather than the function, so m_convertDone is still set below.
            break;
        }
        m_converted.push_back(std::move(job));
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_convertDone = true;
    m_changed.notify_all();
}

void EncodeQueue::EncodeLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [&] { return m_convertDone || m_failed || !m_converted.empty(); });
            if (m_failed || m_converted.empty()) return;
            job = std::move(m_converted.front());
            m_converted.pop_front();
        }
        std::string error;
        const bool ok = m_encoder.WriteVideo(*job.converted, &error) &&
                        m_encoder.WriteAudio(job.sound.data(), static_cast<std::uint32_t>(job.sound.size()), &error);
        std::lock_guard<std::mutex> hold(m_lock);
        // Returned to the pool whether or not encoding worked; the notification below wakes a
        // converter waiting in FreePicture.
        m_pictures.push_back(std::move(job.converted));
        if (!ok) {
            FailLocked(error);
            return;
        }
        m_changed.notify_all();
    }
}

}  // namespace moxhost
