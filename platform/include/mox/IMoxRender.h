// The render interface a host drives frame by frame, and its Control codes.
#pragma once
#include <cstdint>
#include "compat/windows.h"

struct IMoxFrame;

namespace MoxControl {
/// Source audio render: Control(kControl_FrameBytes, frame, &bytes) puts into its third
/// argument the byte count of the render's frame `frame` (44100 Hz, 2 channels, signed
/// 16-bit: 4 bytes a sample pair; one audio frame per video frame, so the counts follow
/// the frame rate and differ by a sample pair from frame to frame). Create each target
/// audio frame with exactly that many bytes: Prepare takes the target's size as the
/// amount to decode.
constexpr std::int32_t kControl_FrameBytes = 0x1000;
constexpr std::int32_t kControl_Visible = 0x1001;  // child put in the render list
constexpr std::int32_t kControl_Closed = 0x1002;   // child just closed
constexpr std::int32_t kControl_BeginRender = 0x1003;
constexpr std::int32_t kControl_EndRender = 0x1004;
constexpr std::int32_t kControl_SetId = 0x1008;  // parameter points to 16 bytes
}  // namespace MoxControl

struct IMoxRender : IUnknown {
    virtual HRESULT Prepare(IMoxFrame* target) = 0;                                                  // 3
    virtual HRESULT Render(IMoxFrame* target) = 0;                                                   // 4
    virtual HRESULT Seek(std::int32_t frame, std::int32_t* reached) = 0;                             // 5
    virtual HRESULT Advance(std::int32_t count, std::int32_t* done) = 0;                             // 6
    virtual std::int32_t GetPosition() = 0;                                                          // 7
    virtual HRESULT Close() = 0;                                                                     // 8
    virtual HRESULT Control(std::int32_t code, std::intptr_t parameter, std::uint32_t* result) = 0;  // 9
};
