// Frame number <-> presentation time (100-nanosecond units). Exact inverses: frame n
// spans [FrameNumberToPTS(n), FrameNumberToPTS(n + 1)), and every time in that span
// maps back to n.
#pragma once
#include <cstdint>
#include "mox/MoxExport.h"

namespace MoxFrmRateCalc {
MOX_PLATFORM_API std::int64_t FrameNumberToPTS(std::int32_t frame, double fps);
MOX_PLATFORM_API std::int32_t PTSToFrameNumber(std::int64_t pts, double fps);
}  // namespace MoxFrmRateCalc

using MoxFrmRateCalc::FrameNumberToPTS;
using MoxFrmRateCalc::PTSToFrameNumber;
