// Reader doubles that hand every call to the platform's own reader and streams, for the
// tests to override what they change: the renders get them the way the source timeline
// hands them its reader (CMoxSourceVideoRender::AttachReader).
#pragma once
#include <atomic>
#include <string>
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxPtr.h"

namespace sourcetest {

/// Counts its own references; deleted with the last.
template <class I>
class CountedDouble : public I {
public:
    virtual ~CountedDouble() = default;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, Iid())) return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

private:
    static REFIID Iid();
    std::atomic<ULONG> m_refs{0};
};

template <>
inline REFIID CountedDouble<IMoxMediaStream>::Iid() {
    return IID_IMoxMediaStream;
}
template <>
inline REFIID CountedDouble<IMoxMediaReader>::Iid() {
    return IID_IMoxMediaReader;
}

/// A stream of the platform's reader, every call passed on.
class ForwardingStream : public CountedDouble<IMoxMediaStream> {
public:
    explicit ForwardingStream(CMoxComPtr<IMoxMediaStream> real) : m_real(std::move(real)) {}
    std::int32_t GetStreamType() override { return m_real->GetStreamType(); }
    HRESULT ReadSample(IMoxDecodedSample** out) override { return m_real->ReadSample(out); }
    std::int64_t GetCurrentTime() override { return m_real->GetCurrentTime(); }
    std::int64_t SeekTo(std::int64_t time, std::int32_t flag) override { return m_real->SeekTo(time, flag); }
    HRESULT Skip(std::int32_t frames, std::int32_t* done) override { return m_real->Skip(frames, done); }
    std::int64_t GetDuration() override { return m_real->GetDuration(); }
    HRESULT SetFrameBytes(std::int32_t bytes, std::int64_t start) override {
        return m_real->SetFrameBytes(bytes, start);
    }
    HRESULT GetInfo(IMoxProperties** out) override { return m_real->GetInfo(out); }
    HRESULT ReadFrame(IMoxFrame* target) override { return m_real->ReadFrame(target); }

protected:
    CMoxComPtr<IMoxMediaStream> m_real;
};

/// The platform's reader opened on a path, every call passed on; GetStream hands out
/// what Wrap makes of each stream (the stream itself unless overridden).
class ForwardingReader : public CountedDouble<IMoxMediaReader> {
public:
    explicit ForwardingReader(const std::wstring& path) {
        MoxCommon::GetInterface(CLSID_MoxMediaReader, nullptr, 0, IID_IMoxMediaReader, m_real.OutVoid());
        if (m_real) m_real->Open(path.c_str());
    }
    HRESULT Open(const wchar_t* path) override { return m_real->Open(path); }
    HRESULT GetLastErrorText(wchar_t* buffer, std::uint32_t count) override {
        return m_real->GetLastErrorText(buffer, count);
    }
    HRESULT GetMediaInfo(IMoxProperties** out) override { return m_real->GetMediaInfo(out); }
    HRESULT Close() override { return m_real->Close(); }
    HRESULT EnableStream(std::int32_t type, std::int32_t enable) override { return m_real->EnableStream(type, enable); }
    std::int32_t GetStreamCount() override { return m_real->GetStreamCount(); }
    HRESULT GetStreamInfo(std::int32_t index, IMoxProperties** out) override {
        return m_real->GetStreamInfo(index, out);
    }
    HRESULT GetStream(std::int32_t index, IMoxMediaStream** out) override {
        *out = nullptr;
        CMoxComPtr<IMoxMediaStream> real;
        const HRESULT hr = m_real->GetStream(index, real.Out());
        if (FAILED(hr) || !real) return hr;
        *out = Wrap(real);
        (*out)->AddRef();
        return hr;
    }

protected:
    /// The stream handed out for a stream of the platform's reader (no reference added).
    virtual IMoxMediaStream* Wrap(CMoxComPtr<IMoxMediaStream> real) { return new ForwardingStream(real); }
    /// The type (kStream_Type) of the stream at index, 0 when unknown.
    std::int32_t TypeOf(std::int32_t index) {
        CMoxComPtr<IMoxProperties> info;
        std::int32_t type = 0;
        if (SUCCEEDED(m_real->GetStreamInfo(index, info.Out())) && info)
            info->GetInt(MoxKey::Codec::Stream::kStream_Type, &type);
        return type;
    }

    CMoxComPtr<IMoxMediaReader> m_real;
};

}  // namespace sourcetest
