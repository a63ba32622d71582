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
    // Slots 3 .. 9: IMoxRenderOps.h.
#define MOX_RENDER_OP(result, name, params) virtual result name params = 0;
#include "mox/IMoxRenderOps.h"
#undef MOX_RENDER_OP
};
