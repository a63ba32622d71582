// The converted picture of a frame shown again. A host that asks for the same frame
// twice (a paused playhead, a redraw) gets the picture converted once more; where that
// conversion costs more than copying rows (10-bit, 4:2:2 / 4:4:4, scaled or turned
// pictures), the second conversion is kept, and from the third request on the target
// gets a copy of it. Nothing is kept while playing on (each picture asked for once), so
// forward play pays nothing for it.
#pragma once
#include <cstdint>
#include <vector>
#include "media/Scaler.h"

namespace moxrt::media {

class ConvertedCopy {
public:
    /// Which conversion: the stream's picture (a number that changes whenever the picture
    /// shown changes) into a target of this size.
    struct Of {
        std::uint64_t picture = 0;
        std::int32_t width = 0, height = 0;
        bool operator==(const Of&) const = default;
    };

    /// Copies the kept conversion into the target; false when none is kept for `of`.
    bool CopyTo(const Of& of, const BgraTarget& target) const;
    /// After converting `picture` into the target: keeps the rows when the same
    /// conversion was made before and converting costs more than a copy.
    void Converted(const Of& of, const AVFrame* picture, const BgraTarget& target);

    /// Lets go of the kept conversion and its memory.
    void Clear() {
        m_bKept = false;
        m_last = Of{};
        std::vector<std::uint8_t>().swap(m_rows);
    }

private:
    static bool DearerThanACopy(const AVFrame* picture, const BgraTarget& target);

    Of m_last;                         // the conversion made last
    bool m_bKept = false;              // m_rows holds it
    std::vector<std::uint8_t> m_rows;  // width * 4 bytes a row
};

}  // namespace moxrt::media
