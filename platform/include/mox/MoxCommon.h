// Object creation, fresh property sets, identifiers, rational arithmetic and the
// platform constants.
#pragma once
#include <cstdint>
#include <string>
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
/// Creates a platform or registered object: the runtime's own classes first, then the
/// modules in the folders of MOX_MODULE_PATH (':'-separated, ';' on Windows; in each
/// folder the files lib*.so, *.dll on Windows, in name order, whose DllGetClassObject
/// knows the class), then CLSID\{...}\InprocServer32 of the registry. A module is loaded
/// once and stays loaded. Results when nothing finds the class: REGDB_E_CLASSNOTREG (not
/// registered), CO_E_DLLNOTFOUND (the registered file cannot be loaded), CO_E_ERRORINDLL
/// (it has no DllGetClassObject). On failure *out is null and nothing is to be released.
MOX_PLATFORM_API HRESULT GetInterface(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** out);
MOX_PLATFORM_API MoxPropDecorator CreateProperties();
/// Random RFC 4122 version 4 identifier.
MOX_PLATFORM_API GUID CreateGuid();

/// The one UTF-8 converter of the platform, for paths and texts a host passes in or gets
/// back (wchar_t is UTF-32 on Linux). Lossless on every byte string: a byte that is not
/// part of valid UTF-8 (a file name in Latin-1, say) becomes the character U+DC00 + byte
/// (U+DC80..U+DCFF) and ToUtf8 turns it back into the same byte, so such a name opens.
/// Other characters that are not valid code points become U+FFFD. Null gives "".
namespace Text {
MOX_PLATFORM_API std::wstring FromUtf8(const std::string& text);
MOX_PLATFORM_API std::wstring FromUtf8(const char* text);
MOX_PLATFORM_API std::string ToUtf8(const std::wstring& text);
MOX_PLATFORM_API std::string ToUtf8(const wchar_t* text);
}  // namespace Text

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
}  // namespace Color
}  // namespace Const
}  // namespace MoxCommon

/// Frames per second of a rational: numerator and denominator in single precision,
/// divided in single precision, widened.
inline double MoxFps(const MoxRational& r) {
    return static_cast<double>(static_cast<float>(r.num) / static_cast<float>(r.den));
}
