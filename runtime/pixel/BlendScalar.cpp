// The portable blend kernel, with the two cases that need no arithmetic taken first:
// an opaque source replaces, an all-zero source leaves the destination as it is.
#include "pixel/BlendKernels.h"

namespace moxrt {

void BlendRowScalar(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t s = src[i];
        if (s >= 0xFF000000u)
            dst[i] = s;
        else if (s != 0)
            dst[i] = BlendPixel(dst[i], s);
    }
}

}  // namespace moxrt
