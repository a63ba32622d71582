// Pixel and sample work of the platform: image processor, transitions,
// post-processing and the prepare executor.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>
#include "compat/windows.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxPtr.h"

struct IMoxRender;

struct IMoxImageProc : IUnknown {
    virtual HRESULT Reserved3() = 0;  // 3
    /// Copies source pixels, unscaled, into the rectangle (left, top, width, height) of
    /// destination, the source's top-left at (left, top); clipped to both images and the
    /// rectangle. flags: reserved (0).
    virtual HRESULT Copy(IMoxImage* destination, IMoxImage* source, std::int32_t left, std::int32_t top,
                         std::int32_t width, std::int32_t height, std::int64_t flags) = 0;  // 4
    virtual HRESULT FillRect(IMoxImage* destination, std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height, std::uint32_t color) = 0;  // 5
    /// Bilinear scale of the whole source into the whole destination.
    virtual HRESULT Scale(IMoxImage* destination, IMoxImage* source) = 0;  // 6
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT Reserved18() = 0;
    virtual HRESULT Reserved19() = 0;
    /// Premultiplied "source over" of source onto destination, placed and clipped as
    /// Copy. flags, reserved: reserved (0).
    virtual HRESULT Blend(IMoxImage* destination, IMoxImage* source, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height, std::int32_t flags,
                          std::int32_t reserved) = 0;  // 20
};

struct IMoxTransition : IUnknown {
    virtual HRESULT SetId(const wchar_t* id) = 0;                            // 3
    virtual HRESULT GetId(wchar_t* buffer, std::uint32_t count) = 0;         // 4
    virtual HRESULT SetSize(std::int32_t width, std::int32_t height) = 0;    // 5
    virtual HRESULT GetSize(std::int32_t* width, std::int32_t* height) = 0;  // 6
    virtual HRESULT SetFrameCount(std::int32_t count) = 0;                   // 7
    virtual std::int32_t GetFrameCount() = 0;                                // 8
    virtual HRESULT SetCurrentFrame(std::int32_t frame) = 0;                 // 9
    virtual std::int32_t GetCurrentFrame() = 0;                              // 10
    /// Mixes `from` (the picture beneath) and `to` (the region picture) into target.
    virtual HRESULT Compose(IMoxImage* target, IMoxImage* to, IMoxImage* from) = 0;  // 11
};

struct IMoxPostRequest : IUnknown {
    virtual HRESULT SetProperties(CMoxComPtr<IMoxProperties> properties) = 0;  // 3
    virtual HRESULT GetProperties(IMoxProperties** out) = 0;                   // 4
    virtual HRESULT SetSourceFrame(CMoxComPtr<IMoxFrame> frame) = 0;           // 5
    virtual HRESULT GetSourceFrame(IMoxFrame** out) = 0;                       // 6
    virtual HRESULT SetRegionFrame(CMoxComPtr<IMoxFrame> frame) = 0;           // 7
    virtual HRESULT GetRegionFrame(IMoxFrame** out) = 0;                       // 8
    virtual HRESULT SetPosition(std::int32_t position) = 0;                    // 9
    virtual std::int32_t GetPosition() = 0;                                    // 10
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT Reserved18() = 0;
    /// The frame is done: drops the frames the request holds.
    virtual HRESULT EndFrame() = 0;  // 19
};

struct IMoxPostProcess : IUnknown {
    virtual HRESULT Prepare(IMoxPostRequest* request) = 0;  // 3
    virtual HRESULT Process(IMoxPostRequest* request) = 0;  // 4
    virtual HRESULT Reset() = 0;                            // 5
};

/// A render and the local frame it is to be sought to.
using MoxPendingSeek = std::pair<IMoxRender*, std::int32_t>;

struct IMoxPrepareExecutor : IUnknown {
    /// Takes its own references to the renders; the caller empties its list after.
    virtual HRESULT Submit(std::vector<MoxPendingSeek>* seeks) = 0;  // 3
    /// Waits until every submitted seek has been made.
    virtual HRESULT Drain() = 0;  // 4
    /// Submitted seeks handled so far: sought, or found already at their frame (for
    /// tests and benchmarks).
    virtual std::int64_t GetCompletedCount() = 0;  // 5
    /// Drops the seeks of this render still waiting in the queue (a seek being made runs
    /// to its end); they count as handled. For a clip that left the prepare window.
    virtual HRESULT Withdraw(IMoxRender* render) = 0;  // 6
};
