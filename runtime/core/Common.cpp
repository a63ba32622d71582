// MoxCommon's constants, identifiers, rational reduction and the property-set holder.
#include <cstdlib>
#include <random>
#include <utility>
#include "compat/system.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"

namespace MoxCommon {

namespace Const {
const std::int32_t TIMELINE_LEVEL_MIN = 0;
const std::int32_t FRAMEINDEX_MIN = 0;
// Length 2^30 fits int32, and position + length + pre/post-roll frames cannot overflow
// for any position of magnitude below 2^29.
const MoxRange RANGE_INFINITY = {-0x20000000, 0x1FFFFFFF};
const MoxSize DEFAULT_RENDER_SIZE = {1920, 1080};
const MoxSizeF NO_RESIZE_SCALE = {1.0f, 1.0f};
const MoxPointF POINTF_ORIGNAL = {0.0f, 0.0f};
const MoxRectF FULL_GRAPHICS_RENDER = {0.0f, 0.0f, 1.0f, 1.0f};
namespace Color {
const std::uint32_t BLACK_OPAQUE = 0xFF000000u;
}
}  // namespace Const

namespace {

void RandomBytes(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = compat::SystemRandom(buffer, size);
    if (done == size) return;
    std::random_device device;  // the kernel refused: fall back to the library's source
    for (; done < size; ++done) bytes[done] = static_cast<unsigned char>(device());
}

std::uint64_t Gcd(std::uint64_t a, std::uint64_t b) {
    while (b) a = std::exchange(b, a % b);
    return a;
}

std::uint64_t Magnitude(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

constexpr std::uint64_t kInt64Limit = std::uint64_t{1} << 63;

// Signed value of a magnitude below or equal to 2^63 (2^63 only when negative).
std::int64_t Signed(std::uint64_t magnitude, bool negative) {
    return negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace

GUID CreateGuid() {
    GUID guid{};
    RandomBytes(&guid, sizeof guid);
    guid.Data3 = static_cast<std::uint16_t>((guid.Data3 & 0x0FFFu) | 0x4000u);   // version 4
    guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3Fu) | 0x80u);  // RFC 4122 variant
    return guid;
}

namespace Math {

// The sign goes to the numerator; when that form does not fit int64 (a magnitude of
// 2^63), the denominator keeps the sign instead. 0/d is 0/1, n/0 is sign(n)/0, 0/0 stays.
void ReduceRational(const MoxRational& in, MoxRational* out) {
    if (!out) return;
    const MoxRational value = in;  // callers pass the same object for both
    if (value.num == 0) {
        *out = {0, value.den == 0 ? 0 : 1};
        return;
    }
    const std::uint64_t n = Magnitude(value.num), d = Magnitude(value.den);
    const std::uint64_t g = d == 0 ? n : Gcd(n, d);
    const std::uint64_t rn = n / g, rd = d / g;
    const bool negative = (value.num < 0) != (value.den < 0);
    if (rd >= kInt64Limit)  // den is -2^63, so the numerator carries the opposite sign
        *out = {Signed(rn, !negative), Signed(rd, true)};
    else if (rn >= kInt64Limit && !negative)
        *out = {Signed(rn, true), Signed(rd, true)};
    else
        *out = {Signed(rn, negative), static_cast<std::int64_t>(rd)};
}

}  // namespace Math
}  // namespace MoxCommon

MoxPropDecorator::MoxPropDecorator(MoxPropDecorator&& other) noexcept : m_pProps(other.Detach()) {}

MoxPropDecorator& MoxPropDecorator::operator=(MoxPropDecorator&& other) noexcept {
    if (this != &other) {
        IMoxProperties* old = std::exchange(m_pProps, other.Detach());
        if (old) old->Release();
    }
    return *this;
}

MoxPropDecorator::~MoxPropDecorator() {
    if (m_pProps) m_pProps->Release();
}

IMoxProperties* MoxPropDecorator::Detach() { return std::exchange(m_pProps, nullptr); }
