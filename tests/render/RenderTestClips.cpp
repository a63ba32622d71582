// Test clips for the render framework: colour and tone renders guarded by their own
// locks, probe renders, and the helpers that build timelines and frames.
#include "RenderTestClips.h"
#include <cmath>
#include <cstring>
#include <mutex>
#include "mox/MoxAudioBytes.h"
#include "mox/MoxCommon.h"
#include "mox/MoxKeys.h"

namespace rendertest {

// Draws pictures and tones whose every value can be worked out in advance, and counts the calls
// made on the renders that draw them. A clip's CreateRender builds its renders when the timeline
// asks for them. The video renders then draw in WillRender and the tone render writes in Render,
// while their other overrides count the call and forward it to the framework base. The free
// functions place clips, fetch renders and read pixels back. ExecutorOff swaps the process-wide
// executor pointer, so it affects every timeline alive during its scope.
std::int16_t ToneSample(std::int16_t amplitude, std::int64_t n) {
    // 441 Hz at 44,100 Hz: a period of exactly 100 samples.
    const double phase = 2.0 * 3.14159265358979323846 * static_cast<double>(n % 100) / 100.0;
    return static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
}

// ---- colour video render

HRESULT CColourVideoRender::WillRender(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
    // A frame that carries no image fails with E_POINTER; otherwise the result of Fill is passed
    // on.
    return image ? image->Fill(m_nColour) : E_POINTER;
}

std::int64_t CColourVideoRender::OpaqueUntil(std::int32_t frame) {
    // Only the alpha byte decides: 0xFF2040C0 gives 0xFF and is opaque for ever, while 0x80400000
    // gives 0x80 and leaves the answer to the base.
    return (m_nColour >> 24) == 0xFF ? moxshared::kOpaqueForever : CMoxVideoRenderBase::OpaqueUntil(frame);
}

HRESULT CColourVideoRender::Prepare(IMoxFrame* target) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Counted before the base runs, so a call that fails is counted too.
    ++calls.prepares;
    return CMoxVideoRenderBase::Prepare(target);
}

HRESULT CColourVideoRender::Render(IMoxFrame* target) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.renders;
    return CMoxVideoRenderBase::Render(target);
}

HRESULT CColourVideoRender::Seek(std::int32_t frame, std::int32_t* reached) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.seeks;
    return CMoxVideoRenderBase::Seek(frame, reached);
}

HRESULT CColourVideoRender::Advance(std::int32_t count, std::int32_t* done) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.advances;
    return CMoxVideoRenderBase::Advance(count, done);
}

std::int32_t CColourVideoRender::GetPosition() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return CMoxVideoRenderBase::GetPosition();
}

HRESULT CColourVideoRender::Close() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.closes;
    return CMoxVideoRenderBase::Close();
}

HRESULT CColourVideoRender::Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) {
    {
        // The vector is not atomic like the counters, so it has a lock of its own, and a reader on
        // another thread must take it as well. The block ends before the base call, which
        // therefore runs without this lock.
        std::lock_guard<std::mutex> lock(calls.lock);
        calls.controls.push_back(code);
    }
    return CMoxVideoRenderBase::Control(code, parameter, result);
}

// ---- painted video render

HRESULT CPaintedVideoRender::WillRender(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
    if (!image) return E_POINTER;
    // Read once, so the failure test and all pixels of the picture use the same position. A
    // failing position returns before any pixel is written.
    const std::int32_t position = GetPosition();
    if (m_failing.count(position)) return E_FAIL;
    for (std::int32_t y = 0; y < image->GetHeight(); ++y) {
        // The stride counts bytes, so the row is found on the byte pointer before the cast to
        // 32-bit pixels. Widening y first keeps the product from overflowing 32 bits.
        auto* row = reinterpret_cast<std::uint32_t*>(image->GetBits() +
                                                     static_cast<std::ptrdiff_t>(y) * image->GetStride());
        for (std::int32_t x = 0; x < image->GetWidth(); ++x) row[x] = m_painter(x, y, position);
    }
    return S_OK;
}

std::int64_t CPaintedVideoRender::OpaqueUntil(std::int32_t frame) {
    return m_bOpaque ? moxshared::kOpaqueForever : CColourVideoRender::OpaqueUntil(frame);  // colour 0: the base's
}

Painter PatternPainter(std::uint32_t seed) {
    return [seed](std::int32_t x, std::int32_t y, std::int32_t position) {
        // Each channel is cut to its low 8 bits below, so the sums may wrap. With seed 1 at x 2, y
        // 3, position 4: b is 14 + 12 + 1 = 27, g is 15 + 4 + 11 = 30, r is 1 + 52 + 29 = 82,
        // giving 0xFF521E1B.
        const std::uint32_t b = static_cast<std::uint32_t>(x * 7 + position * 3) + seed;
        const std::uint32_t g = static_cast<std::uint32_t>(y * 5 + position) + seed * 11;
        const std::uint32_t r = static_cast<std::uint32_t>((x ^ y) + position * 13) + seed * 29;
        return 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    };
}

// ---- tone audio render

HRESULT CToneAudioRender::Prepare(IMoxFrame* target) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.prepares;
    return CMoxAudioRenderBase::Prepare(target);
}

HRESULT CToneAudioRender::Render(IMoxFrame* target) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.renders;
    // Without an own frame, or out of range, no tone is written, but the base still renders.
    if (m_pOwnFrame && m_bInRange) {
        const double fps = moxshared::ReadFps(GetOwnerProperties().Get());
        // The tone is indexed from the clip's start, not the frame's, so it runs on without a
        // jump. 176400 is 44,100 samples of 4 bytes; at 25 fps a frame is 7056 bytes, so frame 1
        // starts at sample 1764, 64 samples into a period. GetPosition takes m_lock again, which
        // is why the mutex must be recursive.
        const std::int64_t first = MoxAudioBytes::FrameOffset(GetPosition(), 176400, fps) / 4;
        auto* samples = reinterpret_cast<std::int16_t*>(m_pOwnFrame->GetData());
        const std::int32_t count = static_cast<std::int32_t>(m_pOwnFrame->GetByteCount() / 4);
        for (std::int32_t i = 0; i < count; ++i)
            samples[2 * i] = samples[2 * i + 1] = ToneSample(m_nAmplitude, first + i);
    }
    return CMoxAudioRenderBase::Render(target);
}

HRESULT CToneAudioRender::Seek(std::int32_t frame, std::int32_t* reached) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.seeks;
    return CMoxAudioRenderBase::Seek(frame, reached);
}

HRESULT CToneAudioRender::Advance(std::int32_t count, std::int32_t* done) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.advances;
    return CMoxAudioRenderBase::Advance(count, done);
}

std::int32_t CToneAudioRender::GetPosition() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return CMoxAudioRenderBase::GetPosition();
}

HRESULT CToneAudioRender::Close() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++calls.closes;
    return CMoxAudioRenderBase::Close();
}

// ---- timelines

HRESULT CColourClip::Init() {
    const HRESULT hr = CMoxTimelineBase::Init();
    if (SUCCEEDED(hr)) SetGuid(MoxKey::Base::kCLSID, CLSID_TestColourClip);
    return hr;
}

HRESULT CColourClip::CreateRender(RenderKind kind, CMoxRenderBase** out) {
    if (kind == RenderKind::kVideo) return NewRender<CColourVideoRender>(GetOwner(), out, m_nColour);
    return NewRender<CToneAudioRender>(GetOwner(), out, m_nAmplitude);
}

CColourVideoRender* CColourClip::Video() {
    // Called only to make the render exist; the reference it returns is dropped at once, so the
    // pointer handed out is valid only while the timeline keeps its render. The cast also holds
    // for CPaintedClip, whose video render derives from CColourVideoRender.
    VideoOf(this);
    return static_cast<CColourVideoRender*>(m_pVideoRender);
}

CToneAudioRender* CColourClip::Audio() {
    AudioOf(this);
    return static_cast<CToneAudioRender*>(m_pAudioRender);
}

HRESULT CPaintedClip::CreateRender(RenderKind kind, CMoxRenderBase** out) {
    if (kind == RenderKind::kVideo)
        return NewRender<CPaintedVideoRender>(GetOwner(), out, m_painter, m_failing, m_bOpaque);
    return CColourClip::CreateRender(kind, out);
}

HRESULT CProbeTimeline::CreateRender(RenderKind kind, CMoxRenderBase** out) {
    if (kind == RenderKind::kVideo) return NewRender<CProbeVideoRender>(GetOwner(), out);
    return NewRender<CProbeAudioRender>(GetOwner(), out);
}

CProbeVideoRender* CProbeTimeline::Video() {
    VideoOf(this);
    return static_cast<CProbeVideoRender*>(m_pVideoRender);
}

CProbeAudioRender* CProbeTimeline::Audio() {
    AudioOf(this);
    return static_cast<CProbeAudioRender*>(m_pAudioRender);
}

Held<CMoxTimelineBase> MakePlain() { return Make<CMoxTimelineBase>(nullptr); }

void Place(IMoxProperties* clip, std::int32_t level, std::int32_t position, std::int32_t length) {
    clip->SetInt(MoxKey::Base::kLevel, level);
    clip->SetInt(MoxKey::Render::kRender_Position, position);
    // Both ends are included: length 10 stores 0 to 9, so length must be at least 1.
    clip->SetRange(MoxKey::Render::kRender_RangFrameNumber, MoxRange{0, length - 1});
}

CMoxComPtr<IMoxRender> VideoOf(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxRender> render;
    // The first slot is for audio, the second for video; null marks the one not wanted.
    timeline->GetRenders(nullptr, render.Out());
    return render;
}

CMoxComPtr<IMoxRender> AudioOf(IMoxTimelineBase* timeline) {
    CMoxComPtr<IMoxRender> render;
    timeline->GetRenders(render.Out(), nullptr);
    return render;
}

CMoxComPtr<IMoxFrame> NewVideoFrame(std::int32_t width, std::int32_t height) {
    return moxshared::CreateVideoFrame(width, height);
}

CMoxComPtr<IMoxFrame> NewAudioFrame(std::int32_t bytes) { return moxshared::CreateAudioFrame(bytes); }

std::uint32_t PixelAt(IMoxFrame* frame, std::int32_t x, std::int32_t y) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
    std::uint32_t pixel = 0;
    // The frame must hold an image and (x, y) must lie inside it. Copying the 4 bytes avoids
    // reading them through a pointer of another type.
    std::memcpy(&pixel, image->GetBits() + static_cast<std::ptrdiff_t>(y) * image->GetStride() + x * 4, 4);
    return pixel;
}

std::uint64_t PictureHash(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
    std::uint64_t hash = 14695981039346656037ull;
    // A frame without an image hashes to the start value, as does an empty picture. The size is
    // not hashed, so the same bytes laid out as 4 x 2 or 2 x 4 give the same result.
    if (!image) return hash;
    for (std::int32_t y = 0; y < image->GetHeight(); ++y) {
        const std::uint8_t* row = image->GetBits() + static_cast<std::ptrdiff_t>(y) * image->GetStride();
        for (std::int32_t i = 0; i < image->GetWidth() * 4; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
    }
    return hash;
}

void DrainExecutor() {
    // Inside an ExecutorOff scope the pointer is null and this returns at once.
    if (IMoxPrepareExecutor* executor = g_pPrepareExecutor.load()) executor->Drain();
}

ExecutorOff::ExecutorOff() {
    // The first render constructed creates the executor: make sure that has happened,
    // or a render made inside this scope would create it behind our back.
    Make<CProbeTimeline>()->Video();
    // Must come before the exchange: once the pointer is null, draining does nothing and seeks
    // already queued could still run on the executor's threads.
    DrainExecutor();
    m_pSaved = g_pPrepareExecutor.exchange(nullptr);
}

// Scopes may nest if they end in reverse order: an inner one saves null and puts null back, and
// the outermost restores the executor.
ExecutorOff::~ExecutorOff() { g_pPrepareExecutor.store(m_pSaved); }

}  // namespace rendertest
