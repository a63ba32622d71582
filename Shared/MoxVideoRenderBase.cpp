// CMoxVideoRenderBase: identity, the host-facing operations, time stamps, the own frame,
// the region frame and the image processor.
#include "MoxVideoRenderBase.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxResults.h"
#include "values/MoxValue.h"

using moxshared::ReadInt;
using moxshared::TruncInt32;

namespace {
// The whole picture stands in for a missing region.
MoxRectF ReadRegion(IMoxProperties* props) {
    return moxshared::ReadRectF(props, MoxKey::Render::kRender_Region, MoxRectF{0, 0, 1, 1});
}

// The product is formed in float and then made an integer: 0.5 of 1080 is 540.
std::int32_t Scaled(float fraction, std::int32_t size) { return TruncInt32(fraction * static_cast<float>(size)); }

bool SameRect(const MoxRect& a, const MoxRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

std::wstring RectText(const MoxRect& rect) {
    std::wstring type, text;
    ToString(rect, type, text);
    return text;
}

// The match is exact, so a larger frame is not reused for a smaller picture.
bool ImageIs(IMoxFrame* frame, std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(frame);
    return image && image->GetWidth() == width && image->GetHeight() == height;
}
}  // namespace

CMoxVideoRenderBase::CMoxVideoRenderBase(IUnknown* outer) : CMoxRenderBase(outer) {}

// Members go in reverse order: region frame, own frame, frame buffer, the transition
// object and the context's frames, then the image processor.
CMoxVideoRenderBase::~CMoxVideoRenderBase() = default;

// IID_MoxVideoRender is answered with the IMoxRender pointer, so a caller has to use the result as
// that interface.
HRESULT CMoxVideoRenderBase::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_MoxVideoRender)) return scombase::GetInterface(static_cast<IMoxRender*>(this), out);
    return CMoxRenderBase::NonDelegatingQueryInterface(iid, out);
}

// Hook between the clearing step and the drawing of the children. When an override fails,
// RenderComposition stops there and composes nothing.
HRESULT CMoxVideoRenderBase::WillRender(IMoxFrame* /*frame*/) { return S_OK; }

// The steps build on each other: the target size feeds the region rectangle, the region frame
// comes before CreateFrame because that may share it, the children need the own frame, and
// WillCompose needs the region frame and the target.
HRESULT CMoxVideoRenderBase::PrepareComposition(IMoxFrame* target) {
    if (!target) return E_POINTER;
    MoxOwnerProperties owner = GetOwnerProperties();
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(target);
    const MoxSize size = image ? MoxSize{image->GetWidth(), image->GetHeight()} : MoxSize{0, 0};
    // Compared before m_targetSize is overwritten. Going from 1280 x 720 to 1920 x 1080 sets the
    // flag, which makes GetRegionFrame work out the region again; the next target of equal size
    // clears it.
    m_bTargetSizeChanged = (size.cx != m_targetSize.cx || size.cy != m_targetSize.cy) ? 1 : 0;
    m_targetSize = size;
    m_pRegionFrame = GetRegionFrame();
    if (!m_pRegionFrame) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to create region frame");
        return E_OUTOFMEMORY;
    }
    HRESULT hr = CreateFrame(m_pOwnFrame.Out());
    if (FAILED(hr)) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to prepare intenal");
        return hr;
    }
    CMoxRenderBase::Prepare(m_pOwnFrame.Get());  // the children prepare into the own frame
    hr = WillPostprocess(m_pOwnFrame, m_pRegionFrame, owner.pProps);
    if (FAILED(hr)) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to will postprocess");
        return hr;
    }
    hr = WillCompose(m_pRegionFrame, CMoxComPtr<IMoxFrame>(target));
    if (FAILED(hr)) MOX_LOG(MoxLogLevel::kError, L"Failed to will compose");
    return hr;
}

// Has to precede each Render. The own frame is dropped first, so a position out of range returns
// S_OK here but leaves Render with nothing to draw.
HRESULT CMoxVideoRenderBase::Prepare(IMoxFrame* target) {
    return MoxGuarded([&] {
        m_pOwnFrame.Reset();
        if (!m_bInRange) return S_OK;
        return PrepareComposition(target);
    });
}

// A bottom child that covers the whole own frame with an opaque picture (full region, no
// motion, mask or transition: what hides the children beneath it) writes every pixel of
// it, so clearing it first cannot show; only when that child fails is the frame cleared
// after all. A picture with alpha lets the background through: the frame is cleared.
bool CMoxVideoRenderBase::BottomChildCovers() {
    if (m_renderList.empty()) return false;
    IMoxRender* child = m_renderList.front().Get();
    CMoxComPtr<IMoxProperties> props = moxshared::PropertiesOf(child);
    if (!MayCover(props.Get())) return false;
    const std::int64_t frame = TimelineFrame(ReadOwnRange(), m_nPosition);
    return ChildOpaqueEnd(child, props.Get(), moxshared::ReadClipPlace(props.Get()), frame) > frame;
}

void CMoxVideoRenderBase::FillOwnFrame(std::uint32_t colour) {
    if (CMoxComPtr<IMoxImage> image = moxshared::ImageOf(m_pOwnFrame.Get())) image->Fill(colour);
}

// A clip that could not be rendered shows opaque black in its place, at every level, never
// what lay beneath it or the frame before: its region of the own frame (the whole frame
// for a source, which always draws the whole) is filled again.
void CMoxVideoRenderBase::FillChildArea(IMoxRender* child, IMoxImage* image) {
    if (!image) return;
    const MoxRectF region = ReadRegion(moxshared::PropertiesOf(child).Get());
    const bool whole = region.left <= 0 && region.top <= 0 && region.left + region.width >= 1 &&
                       region.top + region.height >= 1;
    IMoxImageProc* proc = whole ? nullptr : GetImageProc();
    if (!proc) {
        image->Fill(MoxCommon::Const::Color::BLACK_OPAQUE);
        return;
    }
    const std::int32_t width = image->GetWidth(), height = image->GetHeight();
    proc->FillRect(image, Scaled(region.left, width), Scaled(region.top, height), Scaled(region.width, width),
                   Scaled(region.height, height), MoxCommon::Const::Color::BLACK_OPAQUE);
}

bool CMoxVideoRenderBase::PassesThrough(IMoxFrame* target) {
    if (!m_bPassThrough || m_renderList.size() != 1 || m_transition.bActive) return false;
    CMoxComPtr<IMoxImage> own = moxshared::ImageOf(m_pOwnFrame.Get());
    CMoxComPtr<IMoxImage> into = moxshared::ImageOf(target);
    if (!own || !into) return false;
    const std::int32_t width = into->GetWidth(), height = into->GetHeight();
    return own->GetWidth() == width && own->GetHeight() == height &&
           SameRect(m_regionRect, MoxRect{0, 0, width, height}) && !IsTopMost();
}

// The one child draws straight into the parent's frame, over what the levels beneath
// left there: a clip that fails leaves opaque black in its place, as in the own frame.
HRESULT CMoxVideoRenderBase::RenderThrough(IMoxFrame* target) {
    const HRESULT hr = WillRender(m_pOwnFrame.Get());
    if (FAILED(hr)) return hr;
    CMoxComPtr<IMoxImage> image = moxshared::ImageOf(target);
    return RenderChildren(target, MoxChildFrames(), [&](std::size_t index, HRESULT result, bool leaf) {
        if (FAILED(result) && leaf) FillChildArea(m_renderList[index].Get(), image.Get());
    });
}

HRESULT CMoxVideoRenderBase::RenderComposition(IMoxFrame* target) {
    if (PassesThrough(target)) return RenderThrough(target);
    const bool covered = BottomChildCovers();
    if (!covered) FillOwnFrame(BackgroundColour());
    CMoxComPtr<IMoxImage> own = moxshared::ImageOf(m_pOwnFrame.Get());
    HRESULT hr = WillRender(m_pOwnFrame.Get());
    if (FAILED(hr)) return hr;
    // Every child draws, whatever one of them returned; the first failure is the result.
    const HRESULT children = RenderChildren(m_pOwnFrame.Get(), MoxChildFrames(),
                                            [&](std::size_t index, HRESULT result, bool leaf) {
                                                if (!FAILED(result) || !leaf) return;
                                                if (covered && index == 0)
                                                    FillOwnFrame(MoxCommon::Const::Color::BLACK_OPAQUE);
                                                else
                                                    FillChildArea(m_renderList[index].Get(), own.Get());
                                            });
    // Opaque (copied into the target) exactly where the parent was told so.
    MarkFrameAlpha(OpaqueUntil(m_nPosition) <= m_nPosition);
    hr = Postprocess(m_pOwnFrame, m_pRegionFrame);
    if (SUCCEEDED(hr)) hr = Compose(m_pRegionFrame, CMoxComPtr<IMoxFrame>(target));
    return FAILED(hr) ? hr : children;
}

// Times are in ten-millionths of a second. At 25 frames a second a frame lasts 10000000 / 25 =
// 400000, and position 50 starts at 500000000 / 25 = 20000000, two seconds in.
void CMoxVideoRenderBase::StampTarget(IMoxFrame* target) {
    if (!target) return;
    const double fps = moxshared::ReadFps(GetOwnerProperties().Get());
    const std::int32_t position = GetPosition();
    const std::int64_t duration = moxshared::TruncInt64(10000000.0 / fps);
    // Multiplied in 64 bits: from position 215 on, the product no longer fits in a signed 32-bit
    // integer.
    const float scaled = static_cast<float>(static_cast<std::int64_t>(position) * 10000000);
    target->SetTime(moxshared::TruncInt64(static_cast<double>(scaled) / fps), duration);
    if (CMoxComPtr<IMoxFrameData> data = moxshared::FrameDataOf(target)) data->SetFrameNumber(position);
}

HRESULT CMoxVideoRenderBase::Render(IMoxFrame* target) {
    return MoxGuarded([&] {
        HRESULT result = MOX_E_NOTFOUND;
        m_frameFailure = moxshared::MoxClipFailure();
        if (m_bInRange && m_pOwnFrame) result = RenderComposition(target);
        PublishFrameFailure();
        StampTarget(target);
        m_pOwnFrame.Reset();
        if (m_pPostRequest) m_pPostRequest->EndFrame();
        return result;
    });
}

HRESULT CMoxVideoRenderBase::Seek(std::int32_t frame, std::int32_t* reached) {
    MOX_LOG(MoxLogLevel::kInfo, L"seek pos:%d", frame);
    return WithLocalOut(reached, [&](std::int32_t* local) { return CMoxRenderBase::Seek(frame, local); });
}

HRESULT CMoxVideoRenderBase::Advance(std::int32_t count, std::int32_t* done) {
    return WithLocalOut(done, [&](std::int32_t* local) { return CMoxRenderBase::Advance(count, local); });
}

// A closed render keeps no picture: a timeline of thousands of clips would otherwise hold
// a frame buffer for every clip it ever played. The next Prepare makes them again.
HRESULT CMoxVideoRenderBase::Close() {
    const HRESULT hr = CMoxRenderBase::Close();
    m_pImageProc.Reset();
    m_pRegionFrame.Reset();
    m_pFrameBuffer.Reset();
    m_pOwnFrame.Reset();
    m_pTransitionPicture.Reset();
    m_coveredRenders.clear();
    ResetTransition();
    return hr;
}

// Relies on PrepareComposition having stored the target size and its change flag. That caller
// reports a null result as E_OUTOFMEMORY.
CMoxComPtr<IMoxFrame> CMoxVideoRenderBase::GetRegionFrame() {
    if (GetPropertyVersion() == m_nLastPropertyVersion && m_bPropertiesChanged == 0 && m_pRegionFrame &&
        m_bTargetSizeChanged == 0)
        return m_pRegionFrame;
    MoxOwnerProperties owner = GetOwnerProperties();
    MoxRectF region = ReadRegion(owner.Get());
    if (ReadInt(owner.Get(), MoxKey::Render::kRender_RawEnabled) != 0) region = MoxRectF{0, 0, 1, 1};
    // Region {0.25, 0.5, 0.5, 0.5} on 1280 x 720 gives left 320, top 360, width 640, height 360.
    const MoxRect rect{Scaled(region.left, m_targetSize.cx), Scaled(region.top, m_targetSize.cy),
                       Scaled(region.width, m_targetSize.cx), Scaled(region.height, m_targetSize.cy)};
    if (!ImageIs(m_pRegionFrame.Get(), rect.width, rect.height))
        m_pRegionFrame = moxshared::CreateVideoFrame(rect.width, rect.height);
    if (!SameRect(rect, m_regionRect))
        MOX_LOG(MoxLogLevel::kInfo, L"render region change:%s -->%s", RectText(m_regionRect).c_str(),
                RectText(rect).c_str());
    m_regionRect = rect;
    return m_pRegionFrame;
}

HRESULT CMoxVideoRenderBase::CreateFrame(IMoxFrame** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_pFrameBuffer || GetPropertyVersion() != m_nLastPropertyVersion || m_bPropertiesChanged != 0) {
        const MoxRectF region = ReadRegion(GetOwnerProperties().Get());
        std::int32_t width = Scaled(region.width, m_targetSize.cx);
        width -= width % 4;  // toward zero, to a multiple of 4
        const std::int32_t height = Scaled(region.height, m_targetSize.cy);
        // Sharing works when the rounding changed nothing: a width of 1920 matches the region
        // frame, while 683 becomes 680 and gets a buffer of its own. GetRegionFrame must have run
        // first.
        if (ImageIs(m_pRegionFrame.Get(), width, height))
            m_pFrameBuffer = m_pRegionFrame;  // the post-process then has nothing to copy
        else if (!ImageIs(m_pFrameBuffer.Get(), width, height))
            m_pFrameBuffer = moxshared::CreateVideoFrame(width, height);
        if (!m_pFrameBuffer) {
            MOX_LOG(MoxLogLevel::kError, L"Failed to create video frame, size:(%d, %d)", width, height);
            return E_OUTOFMEMORY;
        }
    }
    return m_pFrameBuffer->QueryInterface(IID_IMoxFrame, reinterpret_cast<void**>(out));
}

// An error and a success without an object are treated alike: the result is null and the next call
// tries again.
IMoxImageProc* CMoxVideoRenderBase::GetImageProc() {
    if (!m_pImageProc &&
        (FAILED(MoxCommon::GetInterface(CLSID_MoxImageProc, nullptr, 0, IID_IMoxImageProc, m_pImageProc.OutVoid())) ||
         !m_pImageProc)) {
        m_pImageProc.Reset();
        MOX_LOG(MoxLogLevel::kError, L"Failed to create imageproc instance");
    }
    return m_pImageProc.Get();
}

// With an empty transition identifier the context stays active without a transition
// object; such a frame is composed as if no transition ran (copy or blend), so it
// needs the image processor like any plain frame.
HRESULT CMoxVideoRenderBase::WillCompose(CMoxComPtr<IMoxFrame> region, CMoxComPtr<IMoxFrame> target) {
    m_transition.pRender = this;
    m_transition.pTarget = target;
    m_transition.pRegion = std::move(region);
    // target is copied into pTarget above and moved from here, so this line must stay after that
    // copy.
    m_transition.pTarget2 = std::move(target);
    UpdateTransition();
    if (!m_transition.bActive) ResetTransition();
    // A transition object does the composing itself, so in that case the processor is not asked
    // for.
    if (!m_transition.pTransition && !GetImageProc()) {
        MOX_LOG(MoxLogLevel::kError, L"Failed to get image proc");
        return MOX_E_NOTFOUND;
    }
    return S_OK;
}
