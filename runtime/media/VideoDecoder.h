// Frame-accurate pictures of one video stream on the reader's frame grid: frame n shows
// the last picture whose time is at most the start of n plus half a frame (so rounded
// container times and variable-rate files land where a player shows them).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "media/StreamDecoder.h"

namespace moxrt::media {

class VideoDecoder {
public:
    /// timeZero: the file's time zero (100 ns); rate: the stream's frame rate.
    HRESULT Open(const MediaSource& source, int index, const AVCodecParameters* params, std::int64_t timeZero,
                 AVRational rate, std::shared_ptr<StreamCounters> counters, std::string* message);

    /// Makes the picture of frame n current: S_OK, S_FALSE when the stream has none at
    /// all; the previous picture stays when decoding fails.
    HRESULT Show(std::int32_t frame);
    /// The current picture (valid after a successful Show), or null.
    const AVFrame* Picture() const { return m_bHasCur ? m_cur.get() : nullptr; }
    /// The pictures before and after the current one, or null where there is none (or,
    /// for the one before, when neighbours are not kept).
    const AVFrame* Previous() const { return m_bHasCur && m_bHasPrev ? m_prev.get() : nullptr; }
    const AVFrame* Next() const { return m_bHasCur && m_bHasNext ? m_next.get() : nullptr; }
    /// Keeps the picture before the current one too, also after a seek (which then starts
    /// decoding one frame earlier): what a filter over neighbouring pictures needs.
    void KeepNeighbours(bool keep) { m_bKeepNeighbours = keep; }
    double Fps() const { return m_fps; }
    StreamCounters& Counters() { return m_decoder.Counters(); }

private:
    HRESULT Seek(std::int64_t time);
    HRESULT DecodeUpTo(std::int64_t bound);
    HRESULT DecodeNext();
    bool WorthSeeking(std::int64_t time, std::int64_t bound) const;
    std::int64_t PictureTime(const AVFrame* frame);

    StreamDecoder m_decoder;
    FramePtr m_prev, m_cur, m_next;
    bool m_bHasPrev = false, m_bHasCur = false, m_bHasNext = false, m_bEnd = false, m_bStarted = false;
    bool m_bKeepNeighbours = false;
    std::int64_t m_curTime = 0, m_nextTime = 0, m_lastTime = 0;  // 100 ns from time zero
    std::int64_t m_timeZero = 0;
    double m_fps = 25.0;
    std::int32_t m_shown = -1;  // frame whose picture m_cur is
};

}  // namespace moxrt::media
