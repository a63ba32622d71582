// Which decoded pictures may go into the picture cache, for every decoder that feeds it:
// only intact pictures with their own time, from the first keyframe after a seek (or
// after a damaged picture) on, each later than the one before.
#pragma once
extern "C" {
#include <libavutil/frame.h>
}

namespace moxrt::media {

class PictureJudge {
public:
    /// After a seek: the leading pictures of an open group (decoded without the
    /// references they were made against) come before the first keyframe out.
    void Restart() { m_bSound = false; }
    /// A damaged picture, and every picture after it until the next keyframe (its
    /// references may be damaged too), is not kept; nor is one without a time of its own
    /// (`stamped`) or whose time repeats or goes back (`ordered`: the cache could not tell
    /// it apart from the one it shadows).
    bool Keepable(const AVFrame* f, bool stamped, bool ordered) {
        if ((f->flags & AV_FRAME_FLAG_CORRUPT) || f->decode_error_flags != 0)
            m_bSound = false;
        else if (f->key_frame)
            m_bSound = true;
        return m_bSound && stamped && ordered;
    }

private:
    bool m_bSound = false;  // since the last seek or damaged picture a keyframe came out
};

/// Whether a decoded picture carries a time of its own.
inline bool Stamped(const AVFrame* f) { return f->best_effort_timestamp != AV_NOPTS_VALUE || f->pts != AV_NOPTS_VALUE; }

}  // namespace moxrt::media
