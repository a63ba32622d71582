// A zero-filled byte buffer whose start is aligned to 64 bytes (one cache line, and
// wide enough for every vector width the pixel kernels use).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "compat/system.h"

namespace moxrt {

constexpr std::size_t kBufferAlignment = 64;

struct AlignedFree {
    void operator()(std::uint8_t* p) const noexcept { compat::AlignedFree(p); }
};
using AlignedBytes = std::unique_ptr<std::uint8_t, AlignedFree>;

/// size bytes (at least one cache line is reserved for size 0), zeroed; null when
/// the memory cannot be had.
inline AlignedBytes AllocateAligned(std::size_t size) {
    const std::size_t rounded = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    void* p = compat::AlignedAlloc(kBufferAlignment, rounded ? rounded : kBufferAlignment);
    if (p) std::memset(p, 0, rounded ? rounded : kBufferAlignment);
    return AlignedBytes(static_cast<std::uint8_t*>(p));
}

}  // namespace moxrt
