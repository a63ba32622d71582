// Which blend kernel runs: asked of the processor once, the fastest one it has.
#include <initializer_list>
#include "pixel/BlendKernels.h"

namespace moxrt {

// BestBlendRow tries the vector kernels widest first through BlendRowFor, which gives null when
// IsIsaAvailable refuses the variant, so the search moves on and ends at the scalar kernel. Off
// x86 the vector cases are compiled out and both switches answer them by default.
bool IsIsaAvailable(PixelIsa isa) {
    switch (isa) {
        case PixelIsa::kScalar: return true;
#if defined(__x86_64__) || defined(__i386__)
        case PixelIsa::kSse2: return __builtin_cpu_supports("sse2");
        case PixelIsa::kAvx2: return __builtin_cpu_supports("avx2");
#else
        default: return false;
#endif
    }
    return false;
}

BlendRowFunction BlendRowFor(PixelIsa isa) {
    if (!IsIsaAvailable(isa)) return nullptr;
    switch (isa) {
        case PixelIsa::kScalar: return &BlendRowScalar;
#if defined(__x86_64__) || defined(__i386__)
        case PixelIsa::kSse2: return &BlendRowSse2;
        case PixelIsa::kAvx2: return &BlendRowAvx2;
#else
        default: return nullptr;
#endif
    }
    return nullptr;
}

BlendRowFunction BestBlendRow() {
    // A local static is initialised once even when threads arrive together.
    static const BlendRowFunction best = [] {
        for (PixelIsa isa : {PixelIsa::kAvx2, PixelIsa::kSse2})
            if (BlendRowFunction f = BlendRowFor(isa)) return f;
        return &BlendRowScalar;
    }();
    return best;
}

}  // namespace moxrt
