// Object creation, fresh property sets, identifiers, rational arithmetic and the
// platform constants.
#pragma once
#include <cstdint>
#include "compat/windows.h"
#include "mox/MoxExport.h"
#include "mox/MoxTypes.h"

struct IMoxProperties;

/// Holds one reference to a fresh IMoxProperties; the caller moves it out.
class MOX_PLATFORM_API MoxPropDecorator {
public:
    explicit MoxPropDecorator(IMoxProperties* props = nullptr) : m_pProps(props) {}
    MoxPropDecorator(MoxPropDecorator&& other) noexcept;
    MoxPropDecorator& operator=(MoxPropDecorator&& other) noexcept;
    MoxPropDecorator(const MoxPropDecorator&) = delete;
    MoxPropDecorator& operator=(const MoxPropDecorator&) = delete;
    ~MoxPropDecorator();
    IMoxProperties* Get() const { return m_pProps; }
    /// Hands the reference to the caller; the holder is empty afterwards.
    IMoxProperties* Detach();

private:
    IMoxProperties* m_pProps;
};

namespace MoxCommon {
/// Creates a platform or registered object: the runtime's own classes first, then
/// CLSID\{...}\InprocServer32 of the registry (loaded once, kept while its objects
/// live). On failure *out is null and nothing is to be released.
MOX_PLATFORM_API HRESULT GetInterface(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid,
                                      void** out);
MOX_PLATFORM_API MoxPropDecorator CreateProperties();
/// Random RFC 4122 version 4 identifier.
MOX_PLATFORM_API GUID CreateGuid();

namespace Math {
/// Lowest terms; the sign is carried by the numerator; 0/d becomes 0/1; n/0 stays n/0
/// reduced to sign(n)/0.
MOX_PLATFORM_API void ReduceRational(const MoxRational& in, MoxRational* out);
}  // namespace Math

namespace Const {
extern MOX_PLATFORM_API const std::int32_t TIMELINE_LEVEL_MIN;
extern MOX_PLATFORM_API const std::int32_t FRAMEINDEX_MIN;
/// Stands for an unbounded range; its length and position + length + roll frames stay
/// within int32 for any position of magnitude below 2^29.
extern MOX_PLATFORM_API const MoxRange RANGE_INFINITY;
extern MOX_PLATFORM_API const MoxSize DEFAULT_RENDER_SIZE;
extern MOX_PLATFORM_API const MoxSizeF NO_RESIZE_SCALE;
extern MOX_PLATFORM_API const MoxPointF POINTF_ORIGNAL;
extern MOX_PLATFORM_API const MoxRectF FULL_GRAPHICS_RENDER;
namespace Color {
/// 0xAARRGGBB; in memory B, G, R, A.
extern MOX_PLATFORM_API const std::uint32_t BLACK_OPAQUE;
}
}  // namespace Const
}  // namespace MoxCommon

/// Frames per second of a rational: numerator and denominator in single precision,
/// divided in single precision, widened.
inline double MoxFps(const MoxRational& r) {
    return static_cast<double>(static_cast<float>(r.num) / static_cast<float>(r.den));
}
