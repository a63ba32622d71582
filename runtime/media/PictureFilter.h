// A libavfilter chain applied to one picture at a time: tone mapping of high-dynamic-
// range pictures to SDR BT.709, and the opt-in deinterlacer. Each picture is filtered
// with exactly its neighbouring pictures (the deinterlacer looks one picture back and one
// ahead) and the graph is flushed after it, so the result is the same in any reading
// order, which keeps the frame grid exact.
#pragma once
#include <string>
#include "media/AvUtil.h"
#include "media/PictureGeometry.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace moxrt::media {

/// A chain of filters; temporal when a picture's neighbours take part.
struct FilterChain {
    std::string text;
    bool temporal = false;
    bool Empty() const { return text.empty(); }
};

/// The chain a picture needs under the settings, or an empty one when it needs none:
///  - PQ or HLG transfer: tone mapped to SDR BT.709, when FFmpeg offers zscale and
///    tonemap (operator hable, desaturation 0, reference white 100 cd/m2, the peak from
///    the picture's light-level or mastering metadata, else the transfer's nominal peak);
///  - deinterlace on and an interlaced picture: bwdif, both fields, one picture out per
///    picture (temporal).
FilterChain FilterChainFor(const AVFrame* picture, const PictureSettings& settings);

class PictureFilter {
public:
    PictureFilter();
    PictureFilter(const PictureFilter&) = delete;
    PictureFilter& operator=(const PictureFilter&) = delete;
    ~PictureFilter();

    /// Filters `in` through the chain into the filter's own output picture (valid until
    /// the next call). A temporal chain also sees `before` and `after` (null: none, as at
    /// the ends of the stream, where the picture stands in for its missing neighbour).
    /// Fails (and the caller shows the picture unfiltered) when the chain cannot be built
    /// or gives no picture.
    HRESULT Apply(const AVFrame* before, const AVFrame* in, const AVFrame* after, const FilterChain& chain,
                  const AVFrame** out);

    /// Lets go of the filter graph; the next Apply builds it again.
    void Release() { Reset(); }

private:
    HRESULT Build(const AVFrame* in, const std::string& chain);
    void Reset();

    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_src = nullptr;
    AVFilterContext* m_sink = nullptr;
    FramePtr m_out;
};

}  // namespace moxrt::media
