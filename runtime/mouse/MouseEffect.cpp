// The mouse-effect object: the mouse track read once into memory (lookups by time are a
// binary search), the recorded cursor drawn into video frames and the click sounds mixed
// into audio frames. Settings and the loaded track sit under one lock, so a video render
// and an audio render may call the object from two threads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include "core/ClassTable.h"
#include "mouse/ClickSound.h"
#include "mouse/CursorArt.h"
#include "mouse/MouseTrack.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"
#include "mox/MoxLogger.h"

namespace moxrt::mouse {
namespace {

/// What one MixInto needs, copied under the lock so the pixel and sample work runs without it.
struct Snapshot {
    std::shared_ptr<const MouseTrack> track;
    std::shared_ptr<const Pcm> sound;
    double opacity, scale;
    std::int32_t volume;
    bool mute, cursorVisible, clickSounds;
};

class CMoxMouseEffect final : public MoxComObject<CMoxMouseEffect, IMoxMouseEffect, IMoxMouseEffectControl> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxMouseEffect) return static_cast<IMoxMouseEffect*>(this);
        if (iid == IID_IMoxMouseEffectControl) return static_cast<IMoxMouseEffectControl*>(this);
        return nullptr;
    }

    HRESULT SetSoundFile(const wchar_t* path) override {
        return MoxGuarded([&] {
            std::wstring wanted = path ? path : L"";
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (wanted == m_soundPath) return m_soundResult;  // already loaded (or refused): seeks pass it again
            }
            std::shared_ptr<const Pcm> sound = BuiltInClick();
            std::wstring error;
            HRESULT hr = wanted.empty() ? S_OK : LoadClickSound(wanted, &sound, &error);
            if (FAILED(hr))
                MOX_LOG(MoxLogLevel::kWarning, L"click sound not loaded, keeping the previous one: %s [0x%x]",
                        error.c_str(), static_cast<unsigned>(hr));
            std::lock_guard<std::mutex> hold(m_lock);
            m_soundPath = wanted;
            m_soundResult = hr;
            if (SUCCEEDED(hr)) m_pSound = std::move(sound);
            return hr;
        });
    }

    HRESULT SetOpacity(double opacity) override { return SetUnit(opacity, 0.0, 1.0, &m_opacity); }
    HRESULT SetMute(std::int32_t mute) override { return Set(mute != 0, &m_bMute); }
    HRESULT SetVolume(std::int32_t volume) override { return Set(std::clamp(volume, 0, 100), &m_nVolume); }
    HRESULT SetScale(double scale) override { return SetUnit(scale, 0.05, 16.0, &m_scale, true); }

    HRESULT SetMouseStream(CMoxComPtr<IMoxMediaStream> stream) override {
        return MoxGuarded([&] {
            std::shared_ptr<const MouseTrack> track;
            HRESULT hr = stream ? ReadMouseTrack(stream.Get(), &track) : S_OK;
            if (FAILED(hr)) return hr;
            std::lock_guard<std::mutex> hold(m_lock);
            m_pTrack = std::move(track);
            return S_OK;
        });
    }

    HRESULT GetMouseSample(std::int64_t time, MoxMouseSample* out) override {
        std::shared_ptr<const MouseTrack> track = Take().track;
        const MouseTrack::Event* e = track ? track->At(time) : nullptr;
        if (!e) return S_FALSE;
        if (out) *out = e->sample;
        return S_OK;
    }

    HRESULT MixInto(CMoxComPtr<IMoxFrame> frame) override {
        if (!frame) return E_POINTER;
        return MoxGuarded([&] {
            switch (frame->GetKind()) {
                case MoxStreamType::kStreamType_Video: return DrawInto(frame.Get(), Take());
                case MoxStreamType::kStreamType_Audio: return SoundInto(frame.Get(), Take());
                default: return E_INVALIDARG;
            }
        });
    }

    HRESULT SetCursorVisible(std::int32_t visible) override { return Set(visible != 0, &m_bCursorVisible); }
    std::int32_t GetCursorVisible() override { return Take().cursorVisible ? 1 : 0; }
    HRESULT SetCursorSize(double scale) override { return SetUnit(scale, 0.05, 16.0, &m_cursorSize, true); }
    double GetCursorSize() override {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_cursorSize;
    }
    HRESULT SetClickSounds(std::int32_t enabled) override { return Set(enabled != 0, &m_bClickSounds); }
    std::int32_t GetClickSounds() override { return Take().clickSounds ? 1 : 0; }

private:
    template <class T>
    HRESULT Set(T value, T* field) {
        std::lock_guard<std::mutex> hold(m_lock);
        *field = value;
        return S_OK;
    }

    /// A finite value clamped to [low, high]; positive says zero and below are refused.
    HRESULT SetUnit(double value, double low, double high, double* field, bool positive = false) {
        if (!std::isfinite(value) || (positive && value <= 0)) return E_INVALIDARG;
        return Set(std::clamp(value, low, high), field);
    }

    Snapshot Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        return Snapshot{m_pTrack,  m_pSound, m_opacity,        m_scale * m_cursorSize,
                        m_nVolume, m_bMute,  m_bCursorVisible, m_bClickSounds};
    }

    /// The cursor of the event in force at the frame's start, at (x + offsetX, y + offsetY)
    /// in the recorded picture, mapped to the frame's size.
    static HRESULT DrawInto(IMoxFrame* frame, const Snapshot& s) {
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        const MouseTrack::Event* e = s.track ? s.track->At(start) : nullptr;
        if (!e) return S_FALSE;
        if (!s.cursorVisible || s.opacity <= 0) return S_OK;
        CMoxComPtr<IMoxImage> image;
        frame->GetImage(image.Out());
        if (!image || image->GetFormat() != MoxPixelFormat::kBGRA || !image->GetBits()) return E_INVALIDARG;
        CursorTarget target{image->GetBits(), image->GetStride(), image->GetWidth(), image->GetHeight()};
        // A host's image may be anything: rows narrower than the picture would be drawn past.
        if (target.width < 0 || target.height < 0 || target.stride < static_cast<std::int64_t>(target.width) * 4)
            return E_INVALIDARG;
        double fx = s.track->width > 0 ? static_cast<double>(target.width) / s.track->width : 1.0;
        double fy = s.track->height > 0 ? static_cast<double>(target.height) / s.track->height : 1.0;
        double x = (static_cast<double>(e->sample.x) + e->sample.offsetX) * fx;
        double y = (static_cast<double>(e->sample.y) + e->sample.offsetY) * fy;
        DrawCursor(target, e->sample.cursor, x, y, s.scale * std::min(fx, fy), s.opacity);
        return S_OK;
    }

    /// The click sounds that overlap the frame's span, from the frame's start time.
    static HRESULT SoundInto(IMoxFrame* frame, const Snapshot& s) {
        if (s.mute || !s.clickSounds || s.volume <= 0 || !s.track || !s.sound) return S_OK;
        std::int64_t start = 0, duration = 0;
        frame->GetTime(&start, &duration);
        auto* pcm = reinterpret_cast<std::int16_t*>(frame->GetData());
        if (!pcm) return E_INVALIDARG;
        MixClicks(pcm, frame->GetByteCount() / 4, SampleOfTime(start), s.track->clicks, *s.sound, s.volume);
        return S_OK;
    }

    std::mutex m_lock;  // guards every field below; never held while decoding or drawing
    std::shared_ptr<const MouseTrack> m_pTrack;
    std::shared_ptr<const Pcm> m_pSound = BuiltInClick();
    std::wstring m_soundPath;
    HRESULT m_soundResult = S_OK;
    double m_opacity = 1.0, m_scale = 1.0, m_cursorSize = 1.0;
    std::int32_t m_nVolume = 100;
    bool m_bMute = false, m_bCursorVisible = true, m_bClickSounds = true;
};

}  // namespace
}  // namespace moxrt::mouse

namespace moxrt {
HRESULT CreateMouseEffect(REFIID iid, void** out) { return MoxCreate<mouse::CMoxMouseEffect>(iid, out); }
}  // namespace moxrt
