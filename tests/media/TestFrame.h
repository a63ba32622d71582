// A video frame test double: IMoxFrame with an IMoxImage over an aligned BGRA buffer
// whose row stride is wider than the picture (so stride handling is exercised).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "compat/system.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxGuids.h"

namespace mediatest {

// One object answers for both the frame and its image: the two interfaces share one buffer, one
// size and one reference count, so pixels written through either are what Pixels(), Pixel() and
// PaddingIntact() read back. The count never frees anything. The buffer lives exactly as long as
// the object, and every pointer handed out ends with it. The atomic member also rules out copying,
// so two frames cannot free one buffer.
class TestFrame final : public IMoxFrame, public IMoxImage {
public:
    // The stride is the row's bytes rounded up to 64, plus another 64, so padding exists even when
    // the row already fits: width 128 gives 512 + 64 = 576, width 100 gives 400, then 448 + 64 =
    // 512. As a multiple of 64 it keeps each row as aligned as the first.
    TestFrame(int width, int height, std::uint8_t fill = 0x5A)
        : m_w(width), m_h(height), m_stride(((width * 4 + 63) / 64) * 64 + 64) {
        m_bits = static_cast<std::uint8_t*>(compat::AlignedAlloc(64, static_cast<std::size_t>(m_stride) * height));
        std::memset(m_bits, fill, static_cast<std::size_t>(m_stride) * height);
    }
    ~TestFrame() { compat::AlignedFree(m_bits); }

    // IUnknown is answered through the IMoxFrame base, so both identifiers give the same pointer.
    // The casts matter because each base has its own address within the object.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxFrame))
            *out = static_cast<IMoxFrame*>(this);
        else if (IsEqualIID(iid, IID_IMoxImage))
            *out = static_cast<IMoxImage*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override { return --m_ref; }  // lives on the test's stack

    // IMoxFrame
    HRESULT SetTime(std::int64_t start, std::int64_t duration) override {
        m_start = start;
        m_duration = duration;
        return S_OK;
    }
    HRESULT GetTime(std::int64_t* start, std::int64_t* duration) override {
        *start = m_start;
        *duration = m_duration;
        return S_OK;
    }
    std::int32_t GetKind() override { return 2; }
    std::int32_t GetWidth() override { return m_w; }
    std::int32_t GetHeight() override { return m_h; }
    std::uint32_t GetByteCount() override { return static_cast<std::uint32_t>(m_stride * m_h); }
    std::uint8_t* GetData() override { return m_bits; }
    // Zeroes the padding too, so afterwards PaddingIntact() holds only when asked for fill 0.
    HRESULT Clear() override {
        std::memset(m_bits, 0, static_cast<std::size_t>(m_stride) * m_h);
        return S_OK;
    }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    // The pointer goes out twice but counts as one reference.
    IMoxImage* GetImage(IMoxImage** out) override {
        AddRef();
        *out = this;
        return this;
    }

    // IMoxImage
    std::uint32_t GetFormat() override { return 0x41524742; }
    HRESULT Fill(std::uint32_t) override { return E_NOTIMPL; }
    std::int32_t GetStride() override { return m_stride; }
    std::uint8_t* GetBits() override { return m_bits; }
    HRESULT Resize(std::int32_t, std::int32_t) override { return E_NOTIMPL; }
    std::uint32_t GetByteSize() override { return GetByteCount(); }
    HRESULT CopyFrom(IMoxImage*) override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT SetBlendFlag(std::int32_t blend) override {
        m_blend = blend != 0 ? 1 : 0;
        return S_OK;
    }
    std::int32_t GetBlendFlag() override { return m_blend; }

    /// The picture rows without the stride padding.
    std::vector<std::uint8_t> Pixels() const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(m_w) * m_h * 4);
        for (int y = 0; y < m_h; ++y)
            std::memcpy(out.data() + static_cast<std::size_t>(y) * m_w * 4,
                        m_bits + static_cast<std::size_t>(y) * m_stride, static_cast<std::size_t>(m_w) * 4);
        return out;
    }
    /// Whether the padding after each row is still the fill byte (nothing wrote past a row).
    bool PaddingIntact(std::uint8_t fill = 0x5A) const {
        // x counts bytes, not pixels: at width 100 it checks 400 to 511 of each row. A stray write
        // of the fill value itself goes unnoticed.
        for (int y = 0; y < m_h; ++y)
            for (int x = m_w * 4; x < m_stride; ++x)
                if (m_bits[static_cast<std::size_t>(y) * m_stride + x] != fill) return false;
        return true;
    }
    std::int64_t Start() const { return m_start; }
    std::int64_t Duration() const { return m_duration; }
    const std::uint8_t* Pixel(int x, int y) const { return m_bits + static_cast<std::size_t>(y) * m_stride + x * 4; }

private:
    std::int32_t m_blend = 0;
    int m_w, m_h, m_stride;
    std::uint8_t* m_bits;
    std::atomic<ULONG> m_ref{1};
    // -1 until SetTime is called.
    std::int64_t m_start = -1, m_duration = -1;
};

}  // namespace mediatest
