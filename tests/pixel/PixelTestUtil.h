// Helpers of the pixel tests: platform objects made through GetInterface, frames and
// images of a given size, and pixel access by coordinates.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <random>
#include "mox/IMoxMedia.h"
#include "mox/IMoxProcessing.h"
#include "mox/MoxCommon.h"
#include "mox/MoxGuids.h"
#include "mox/MoxPtr.h"

namespace pixeltest {

template <class T>
CMoxComPtr<T> Make(REFCLSID clsid, REFIID iid) {
    CMoxComPtr<T> object;
    EXPECT_EQ(MoxCommon::GetInterface(clsid, nullptr, 0, iid, object.OutVoid()), S_OK);
    return object;
}

inline CMoxComPtr<IMoxMediaFactory> Factory() {
    return Make<IMoxMediaFactory>(CLSID_MoxMediaFactory, IID_IMoxMediaFactory);
}

inline CMoxComPtr<IMoxFrame> VideoFrame(std::int32_t width, std::int32_t height) {
    CMoxComPtr<IMoxFrame> frame;
    EXPECT_EQ(Factory()->CreateVideoFrame(frame.Out(), width, height, 0, 0), S_OK);
    return frame;
}

inline CMoxComPtr<IMoxFrame> AudioFrame(std::int32_t samples) {
    CMoxComPtr<IMoxFrame> frame;
    EXPECT_EQ(Factory()->CreateAudioFrame(frame.Out(), samples, 44100, 2, 66), S_OK);
    return frame;
}

template <class T>
CMoxComPtr<T> As(IUnknown* object, REFIID iid) {
    CMoxComPtr<T> out;
    EXPECT_EQ(object->QueryInterface(iid, out.OutVoid()), S_OK);
    return out;
}

inline CMoxComPtr<IMoxImage> ImageOf(IMoxFrame* frame) {
    CMoxComPtr<IMoxImage> image;
    frame->GetImage(image.Out());
    return image;
}

/// An image that keeps itself alive after its frame is gone.
inline CMoxComPtr<IMoxImage> Image(std::int32_t width, std::int32_t height) {
    return ImageOf(VideoFrame(width, height).Get());
}

inline std::uint32_t& Pixel(IMoxImage* image, std::int32_t x, std::int32_t y) {
    return reinterpret_cast<std::uint32_t*>(image->GetBits() + static_cast<std::ptrdiff_t>(y) * image->GetStride())[x];
}

/// Every pixel a distinct value derived from its position and a seed.
inline void Pattern(IMoxImage* image, std::uint32_t seed) {
    for (std::int32_t y = 0; y < image->GetHeight(); ++y)
        for (std::int32_t x = 0; x < image->GetWidth(); ++x)
            Pixel(image, x, y) = (seed * 0x9E3779B1u) ^
                                 (static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x));
}

/// Random premultiplied pixels (each colour at most the alpha), with runs of fully
/// opaque and fully transparent ones as real pictures have.
inline std::uint32_t RandomPremultiplied(std::mt19937& rng) {
    const std::uint32_t kind = rng() % 4;
    const std::uint32_t alpha = kind == 0 ? 255 : kind == 1 ? 0 : rng() % 256;
    std::uint32_t pixel = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) pixel |= (alpha ? rng() % (alpha + 1) : 0) << shift;
    return pixel;
}

inline int Channel(std::uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); }

}  // namespace pixeltest
