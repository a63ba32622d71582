// The transition object: a named transition driven by a frame count and the current
// frame. Progress = current / (count - 1), so the first frame shows the picture going,
// the last the picture coming, and the middle frame of an odd count the half-way mix.
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>
#include "core/ClassTable.h"
#include "mox/IMoxProcessing.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"
#include "pixel/RectOps.h"
#include "transition/TransitionKinds.h"

namespace moxrt {
namespace {

class CMoxTransition final : public MoxComObject<CMoxTransition, IMoxTransition> {
public:
    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxTransition) return static_cast<IMoxTransition*>(this);
        return nullptr;
    }

    /// "crossfade", "wipe-left", "wipe-right", "wipe-down" or "wipe-up"; anything else is
    /// E_INVALIDARG and leaves the transition as it was.
    HRESULT SetId(const wchar_t* id) override {
        if (!id) return E_POINTER;
        const TransitionKind* kind = FindTransition(id);
        if (!kind) return E_INVALIDARG;
        return MoxGuarded([&] {
            m_id = id;
            m_pKind = kind;
            return S_OK;
        });
    }

    /// count in characters including the NUL; E_INVALIDARG when the name does not fit.
    HRESULT GetId(wchar_t* buffer, std::uint32_t count) override {
        if (!buffer) return E_POINTER;
        if (count < m_id.size() + 1) return E_INVALIDARG;
        std::wmemcpy(buffer, m_id.c_str(), m_id.size() + 1);
        return S_OK;
    }

    /// The area mixed, from the target's top-left; 0 x 0 (the default) is the whole target.
    HRESULT SetSize(std::int32_t width, std::int32_t height) override {
        if (width < 0 || height < 0) return E_INVALIDARG;
        m_nWidth = width;
        m_nHeight = height;
        return S_OK;
    }

    HRESULT GetSize(std::int32_t* width, std::int32_t* height) override {
        if (!width || !height) return E_POINTER;
        *width = m_nWidth;
        *height = m_nHeight;
        return S_OK;
    }

    /// At least 1 (the default): a single frame shows the coming picture.
    HRESULT SetFrameCount(std::int32_t count) override {
        if (count < 1) return E_INVALIDARG;
        m_nCount = count;
        return S_OK;
    }
    std::int32_t GetFrameCount() override { return m_nCount; }

    /// From 0; a frame past the last holds the last frame's mix.
    HRESULT SetCurrentFrame(std::int32_t frame) override {
        if (frame < 0) return E_INVALIDARG;
        m_nCurrent = frame;
        return S_OK;
    }
    std::int32_t GetCurrentFrame() override { return m_nCurrent; }

    /// target = the transition from `from` to `to` at the current progress. target and
    /// from may be one image (the composing render passes its target twice). `to` is
    /// placed at the target's top-left. E_FAIL while no transition is chosen.
    HRESULT Compose(IMoxImage* target, IMoxImage* to, IMoxImage* from) override {
        if (!target || !to || !from) return E_POINTER;
        if (!m_pKind) return E_FAIL;
        PixelView out, coming, going;
        HRESULT hr = ViewOf(target, &out);
        if (SUCCEEDED(hr)) hr = ViewOf(to, &coming);
        if (SUCCEEDED(hr)) hr = ViewOf(from, &going);
        if (FAILED(hr)) return hr;
        return MoxGuarded([&] { return Mix(out, coming, going); });
    }

private:
    friend class MoxComObject<CMoxTransition, IMoxTransition>;
    ~CMoxTransition() = default;

    double Progress() const {
        if (m_nCount <= 1) return 1.0;
        return static_cast<double>(std::min(m_nCurrent, m_nCount - 1)) / (m_nCount - 1);
    }

    HRESULT Mix(const PixelView& out, const PixelView& coming, const PixelView& going) {
        std::int32_t width = std::min(out.width, going.width), height = std::min(out.height, going.height);
        if (m_nWidth > 0 && m_nHeight > 0) width = std::min(width, m_nWidth), height = std::min(height, m_nHeight);
        const ClippedSpan area{0, 0, 0, 0, width, height};
        if (out.bits != going.bits) CopySpan(out, going, area);
        // A coming picture that shares the target's memory is read from a copy.
        std::vector<std::uint32_t> staged;
        PixelView source = coming;
        if (coming.bits == out.bits) {
            staged.assign(reinterpret_cast<const std::uint32_t*>(coming.bits),
                          reinterpret_cast<const std::uint32_t*>(coming.bits + coming.stride * coming.height));
            source.bits = reinterpret_cast<std::uint8_t*>(staged.data());
        }
        m_pKind->compose(out, source, width, height, Progress());
        return S_OK;
    }

    std::wstring m_id;
    const TransitionKind* m_pKind = nullptr;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::int32_t m_nCount = 1;
    std::int32_t m_nCurrent = 0;
};

}  // namespace

HRESULT CreateTransition(REFIID iid, void** out) { return MoxCreate<CMoxTransition>(iid, out); }

}  // namespace moxrt
