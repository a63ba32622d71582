// The video render of a mouse filter: draws the filter's effect straight over the
// picture it is given (the source render's frame). Every host-facing operation takes
// the render's own lock: the prepare executor may seek it from its threads.
#pragma once
#include <mutex>
#include "MoxVideoRenderBase.h"

class CMoxMouseFilter;

class CMoxMouseFilterRender : public CMoxVideoRenderBase {
public:
    /// filter: the timeline that owns this render (not counted: it outlives the render).
    CMoxMouseFilterRender(IUnknown* outer, CMoxMouseFilter* filter) : CMoxVideoRenderBase(outer), m_pFilter(filter) {}

    /// The effect is drawn over the picture: never opaque, so a filter hides no other.
    std::int64_t OpaqueUntil(std::int32_t frame) override { return frame; }

    /// Nothing to decode or compose: S_OK.
    HRESULT Prepare(IMoxFrame* target) override;
    /// Draws the effect into target's picture.
    HRESULT Render(IMoxFrame* target) override;
    HRESULT Seek(std::int32_t frame, std::int32_t* reached) override;
    HRESULT Advance(std::int32_t count, std::int32_t* done) override;
    std::int32_t GetPosition() override;
    HRESULT Close() override;

private:
    std::recursive_mutex m_lock;
    CMoxMouseFilter* const m_pFilter;
};
