// The picture filter over libavfilter: buffer source, the chain, buffer sink; rebuilt for
// every picture because each one is flushed through on its own.
#include "media/PictureFilter.h"
#include <cstdio>
#include <vector>
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}
#include "media/PictureColour.h"
#include "mox/MoxResults.h"

namespace moxrt::media {
namespace {

bool Offers(const char* filter) { return avfilter_get_by_name(filter) != nullptr; }

// Linear light at 100 cd/m2 white, BT.709 primaries, hable, back to BT.709 video.
const char kToneMap[] =
    "zscale=transfer=linear:npl=100,format=gbrpf32le,zscale=primaries=bt709,"
    "tonemap=tonemap=hable:desat=0,zscale=transfer=bt709:matrix=bt709:range=tv,format=yuv420p";
const char kDeinterlace[] = "bwdif=mode=send_frame:parity=auto:deint=all";

}  // namespace

FilterChain FilterChainFor(const AVFrame* picture, const PictureSettings& settings) {
    FilterChain chain;
    if (settings.deinterlace && picture->interlaced_frame && Offers("bwdif")) chain = FilterChain{kDeinterlace, true};
    if (ColourOf(picture).IsHdr() && Offers("zscale") && Offers("tonemap"))
        chain.text += (chain.text.empty() ? "" : ",") + std::string(kToneMap);
    return chain;
}

PictureFilter::PictureFilter() = default;
PictureFilter::~PictureFilter() { Reset(); }

void PictureFilter::Reset() {
    avfilter_graph_free(&m_graph);  // frees the filters with it
    m_src = m_sink = nullptr;
}

HRESULT PictureFilter::Build(const AVFrame* in, const std::string& chain) {
    Reset();
    m_graph = avfilter_graph_alloc();
    if (!m_graph) return E_OUTOFMEMORY;
    m_graph->nb_threads = 0;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", in->width,
                  in->height, in->format);
    int err = avfilter_graph_create_filter(&m_src, avfilter_get_by_name("buffer"), "in", args, nullptr, m_graph);
    if (err >= 0)
        err = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           m_graph);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (err >= 0 && (!outputs || !inputs)) err = AVERROR(ENOMEM);
    if (err >= 0) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = m_src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        err = avfilter_graph_parse_ptr(m_graph, chain.c_str(), &inputs, &outputs, nullptr);
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (err >= 0) err = avfilter_graph_config(m_graph, nullptr);
    return AvResult(err);
}

HRESULT PictureFilter::Apply(const AVFrame* before, const AVFrame* in, const AVFrame* after, const FilterChain& chain,
                             const AVFrame** out) {
    if (!m_out) m_out = NewFrame();
    if (!m_out) return E_OUTOFMEMORY;
    HRESULT hr = Build(in, chain.text);
    if (FAILED(hr)) return hr;
    // A temporal chain gets the picture between its neighbours, then the end, and the
    // picture's own output is kept, whatever was read before. Without a neighbour (the
    // ends of the stream, or one of another shape) the deinterlacer works within the
    // picture, as it does at the ends of a whole run.
    auto usable = [in, &chain](const AVFrame* f) {
        return chain.temporal && f && f->width == in->width && f->height == in->height && f->format == in->format;
    };
    std::vector<const AVFrame*> inputs;
    if (usable(before)) inputs.push_back(before);
    const int wanted = static_cast<int>(inputs.size());
    inputs.push_back(in);
    if (usable(after)) inputs.push_back(after);
    int err = 0;
    for (std::size_t i = 0; i < inputs.size() && err >= 0; ++i) {
        FramePtr copy(av_frame_clone(inputs[i]));
        if (!copy) return E_OUTOFMEMORY;
        copy->pts = static_cast<std::int64_t>(i);
        err = av_buffersrc_add_frame(m_src, copy.get());
    }
    if (err >= 0) err = av_buffersrc_add_frame(m_src, nullptr);
    FramePtr scrap = NewFrame();
    if (!scrap) return E_OUTOFMEMORY;
    int got = 0;
    while (err >= 0) {
        AVFrame* into = got == wanted ? m_out.get() : scrap.get();
        av_frame_unref(into);
        err = av_buffersink_get_frame(m_sink, into);
        if (err >= 0) ++got;
    }
    if (got <= wanted) return MOX_E_MEDIA;
    *out = m_out.get();
    return S_OK;
}

}  // namespace moxrt::media
