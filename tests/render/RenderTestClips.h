// Test clips for the render framework: a timeline whose video render fills its picture
// with one colour and whose audio render writes a tone, and a probe timeline whose renders
// show their child lists. Helpers to build timelines, frames and read pixels and samples.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <vector>
#include "MoxAudioRenderBase.h"
#include "MoxTimelineBase.h"
#include "MoxVideoRenderBase.h"
#include "mox/MoxGuids.h"

namespace rendertest {

/// The class identifier the test clips carry, so that they are not plain timelines
/// (a plain timeline would recompute its range from its own, absent, clips).
MOX_DEFINE_GUID(CLSID_TestColourClip, "5E1D4C43-8F0B-4D2C-9A51-0C7A2B3E6F11");

/// What the host and the parent did to a clip render.
struct CallCounts {
    std::atomic<int> seeks{0}, advances{0}, prepares{0}, renders{0}, closes{0};
    std::mutex lock;
    std::vector<std::int32_t> controls;  // every Control code received, in order
};

/// The stereo 16-bit sample a tone clip writes at absolute sample index n.
std::int16_t ToneSample(std::int16_t amplitude, std::int64_t n);

/// Fills its own frame with one colour. Every host-facing operation takes the render's
/// own lock: the prepare executor seeks it from its threads while the parent renders.
class CColourVideoRender : public CMoxVideoRenderBase {
public:
    CColourVideoRender(IUnknown* outer, std::uint32_t colour) : CMoxVideoRenderBase(outer), m_nColour(colour) {}
    HRESULT WillRender(IMoxFrame* frame) override;
    /// Its whole picture is its colour: opaque while the clip runs when that colour is.
    std::int64_t OpaqueUntil(std::int32_t frame) override;
#define MOX_RENDER_OP(result, name, params) result name params override;
#include "mox/IMoxRenderOps.h"
#undef MOX_RENDER_OP

    CallCounts calls;

private:
    std::recursive_mutex m_lock;
    const std::uint32_t m_nColour;
};

/// What a painted clip draws: the premultiplied 0xAARRGGBB pixel at (x, y) of its own
/// frame at its position.
using Painter = std::function<std::uint32_t(std::int32_t x, std::int32_t y, std::int32_t position)>;

/// Paints every pixel of its own frame (in WillRender, as the colour render fills it);
/// at the positions in `failing` it draws nothing and fails.
class CPaintedVideoRender : public CColourVideoRender {
public:
    CPaintedVideoRender(IUnknown* outer, Painter painter, std::set<std::int32_t> failing, bool opaque)
        : CColourVideoRender(outer, 0),
          m_painter(std::move(painter)),
          m_failing(std::move(failing)),
          m_bOpaque(opaque) {}
    HRESULT WillRender(IMoxFrame* frame) override;
    /// Opaque while the clip runs when the painter paints alpha 255 only (as said).
    std::int64_t OpaqueUntil(std::int32_t frame) override;

private:
    const Painter m_painter;
    const std::set<std::int32_t> m_failing;
    const bool m_bOpaque;
};

/// Writes a tone of the given amplitude into its own frame before its children render.
class CToneAudioRender : public CMoxAudioRenderBase {
public:
    CToneAudioRender(IUnknown* outer, std::int16_t amplitude) : CMoxAudioRenderBase(outer), m_nAmplitude(amplitude) {}
    HRESULT Prepare(IMoxFrame* target) override;
    HRESULT Render(IMoxFrame* target) override;
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override;
    HRESULT Advance(std::int32_t count, std::int32_t* done) override;
    std::int32_t GetPosition() override;
    HRESULT Close() override;

    CallCounts calls;

private:
    std::recursive_mutex m_lock;
    const std::int16_t m_nAmplitude;
};

/// A render made with the timeline's IUnknown as its outer object and one
/// non-delegating reference for the timeline.
template <class R, class... A>
HRESULT NewRender(IUnknown* outer, CMoxRenderBase** out, A... args) {
    R* render = new (std::nothrow) R(outer, args...);
    if (!render) return E_OUTOFMEMORY;
    render->NonDelegatingAddRef();
    *out = render;
    return S_OK;
}

/// A clip with a colour picture and a tone.
class CColourClip : public CMoxTimelineBase {
public:
    CColourClip(std::uint32_t colour, std::int16_t amplitude)
        : CMoxTimelineBase(nullptr), m_nColour(colour), m_nAmplitude(amplitude) {}
    HRESULT Init() override;
    /// The renders, made on first use (no reference added).
    CColourVideoRender* Video();
    CToneAudioRender* Audio();

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override;

private:
    const std::uint32_t m_nColour;
    const std::int16_t m_nAmplitude;
};

/// A clip whose picture a painter draws (and a silent tone); `opaque` says whether the
/// painter paints alpha 255 everywhere.
class CPaintedClip : public CColourClip {
public:
    explicit CPaintedClip(Painter painter, std::set<std::int32_t> failing = {}, bool opaque = true)
        : CColourClip(0, 0), m_painter(std::move(painter)), m_failing(std::move(failing)), m_bOpaque(opaque) {}

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override;

private:
    const Painter m_painter;
    const std::set<std::int32_t> m_failing;
    const bool m_bOpaque;
};

/// An opaque picture that differs at every pixel, position and seed (alpha 255).
Painter PatternPainter(std::uint32_t seed);

/// Renders of the framework's own classes whose lists and frames the tests may read.
class CProbeVideoRender : public CMoxVideoRenderBase {
public:
    using CMoxRenderBase::m_activeRenders;
    using CMoxRenderBase::m_boundaryFrames;
    using CMoxRenderBase::m_endedRenders;
    using CMoxRenderBase::m_nPosition;
    using CMoxRenderBase::m_preparingRenders;
    using CMoxRenderBase::m_renderList;
    using CMoxVideoRenderBase::CMoxVideoRenderBase;
    using CMoxVideoRenderBase::m_pFrameBuffer;
    using CMoxVideoRenderBase::m_pOwnFrame;
    using CMoxVideoRenderBase::m_pRegionFrame;
    using CMoxVideoRenderBase::m_regionRect;
};

class CProbeAudioRender : public CMoxAudioRenderBase {
public:
    using CMoxAudioRenderBase::CMoxAudioRenderBase;
    using CMoxAudioRenderBase::GetFrameBytes;
    using CMoxAudioRenderBase::m_childFrames;
    using CMoxAudioRenderBase::m_pFrameBuffer;
    using CMoxAudioRenderBase::m_pMixFrame;
    using CMoxAudioRenderBase::m_pOwnFrame;
    using CMoxRenderBase::m_activeRenders;
    using CMoxRenderBase::m_nPosition;
    using CMoxRenderBase::m_renderList;
};

/// A plain timeline whose renders are probes.
class CProbeTimeline : public CMoxTimelineBase {
public:
    CProbeTimeline() : CMoxTimelineBase(nullptr) {}
    CProbeVideoRender* Video();
    CProbeAudioRender* Audio();

protected:
    HRESULT CreateRender(RenderKind kind, CMoxRenderBase** out) override;
};

/// A timeline object with one reference held, initialised.
template <class T>
struct Held {
    T* object = nullptr;
    CMoxComPtr<IMoxTimelineBase> timeline;
    IMoxProperties* props() const { return static_cast<IMoxProperties*>(object); }
    T* operator->() const { return object; }
};

template <class T, class... A>
Held<T> Make(A&&... args) {
    Held<T> held;
    held.object = new T(std::forward<A>(args)...);
    held.object->NonDelegatingAddRef();
    held.object->Init();
    held.timeline = CMoxComPtr<IMoxTimelineBase>(static_cast<IMoxTimelineBase*>(held.object));
    held.object->NonDelegatingRelease();
    return held;
}

/// A plain timeline of the framework itself.
Held<CMoxTimelineBase> MakePlain();

/// Level, position and frame count of a clip (frames 0 .. length - 1 of its own).
void Place(IMoxProperties* clip, std::int32_t level, std::int32_t position, std::int32_t length);

CMoxComPtr<IMoxRender> VideoOf(IMoxTimelineBase* timeline);
CMoxComPtr<IMoxRender> AudioOf(IMoxTimelineBase* timeline);
CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height);
CMoxComPtr<IMoxFrame> NewAudioFrame(std::int32_t bytes);
/// 0xAARRGGBB at (x, y).
std::uint32_t PixelAt(IMoxFrame* frame, std::int32_t x, std::int32_t y);
/// FNV-1a (64 bits) of the picture's rows, without the padding between them.
std::uint64_t PictureHash(IMoxFrame* frame);

/// Takes the process's prepare executor away (after draining it) for the scope:
/// pending seeks are then made synchronously.
class ExecutorOff {
public:
    ExecutorOff();
    ~ExecutorOff();
    ExecutorOff(const ExecutorOff&) = delete;
    ExecutorOff& operator=(const ExecutorOff&) = delete;

private:
    IMoxPrepareExecutor* m_pSaved;
};

/// Waits until the executor has made every seek handed to it.
void DrainExecutor();

}  // namespace rendertest
