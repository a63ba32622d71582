// Encoding beside rendering, in three stages that overlap: the host's thread renders the
// next frames, a converting thread turns the earlier ones from BGRA into the encoder's
// YUV (in bands over a few cores; with alpha, straight alpha divided back in the same pass), and an encoding thread hands those to the encoders.
// Rendered pictures change hands without a copy: the queue owns a few target frames,
// lends one for each frame to render and takes it back once converted. A failed encode
// stops the queue and its reason is kept.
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
#include "SliceWorkers.h"

namespace moxhost {

class EncodeQueue {
public:
    EncodeQueue(MovieEncoder& encoder, std::int32_t width, std::int32_t height);
    ~EncodeQueue();  // joins the workers (after Close)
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
        EncoderPicturePtr converted;
        std::vector<std::uint8_t> sound;
    };
    void ConvertLoop();
    void EncodeLoop();
    bool Convert(Job& job, std::string* error);
    EncoderPicturePtr FreePicture(std::string* error);
    void FailLocked(const std::string& error);

    MovieEncoder& m_encoder;
    std::int32_t m_width, m_height;
    SliceWorkers m_slices;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_rendered, m_converted;
    std::vector<CMoxComPtr<IMoxFrame>> m_free;  // converted frames, ready to render into again
    std::vector<EncoderPicturePtr> m_pictures;  // encoded pictures, ready to convert into again
    std::size_t m_made = 0, m_madePictures = 0;
    bool m_closed = false, m_convertDone = false, m_failed = false;
    std::string m_error;
    std::thread m_converter, m_encoderThread;
};

}  // namespace moxhost
