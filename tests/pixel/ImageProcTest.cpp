// The image processor through its interface: copy, blend and fill at rectangles that
// reach past the images in every direction, scaling, and the refusals.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <vector>
#include "PixelTestUtil.h"
#include "pixel/BlendKernels.h"

using namespace pixeltest;

namespace {

// Exercises the image processor on small images and compares pixels with values worked out
// separately in the test. One table of rectangles drives both copy and blend through a shared
// checker, which predicts for each destination pixel whether it changes and from which source
// pixel. Fill, scale, self-copy and refusals have their own tests, and a hand-written image class
// shows that the processor also works on images it did not create. Each test makes its own
// processor, so none depends on another.
struct Placement {
    std::int32_t left, top, width, height;
    const char* what;
};

// Rectangles of a 10x8 destination taking a 6x5 source.
const Placement kPlacements[] = {
    {2, 1, 6, 5, "inside"},
    {0, 0, 3, 2, "rectangle smaller than the source"},
    {-2, -3, 6, 5, "negative left and top"},
    {7, 5, 6, 5, "past the right and bottom edges"},
    {1, 1, 100, 100, "rectangle larger than both"},
    {-4, 2, 100, 1, "one row, clipped both sides"},
    {3, 3, 0, 4, "zero width"},
    {3, 3, 4, 0, "zero height"},
    {10, 0, 5, 5, "just right of the destination"},
    {0, -5, 5, 5, "just above the destination"},
    {-6, 0, 6, 5, "just left of the destination"},
    {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX, "far away"},
    {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, "far before"},
};

// Whether destination (x, y) takes a source pixel, and which.
bool Covered(const Placement& p, int x, int y, int sw, int sh, int* sx, int* sy) {
    // The subtraction is done in 64 bits because the table holds extreme positions: x = 0 with
    // left = INT32_MIN gives 2147483648, which does not fit in 32 bits.
    const long long rx = static_cast<long long>(x) - p.left, ry = static_cast<long long>(y) - p.top;
    // A pixel is taken only inside both the rectangle and the source, with the source pinned to
    // the rectangle's top left and never stretched. For {1, 1, 100, 100} column 7 gives rx = 6,
    // past the 6-wide source, so it keeps its old value. For {-2, -3, 6, 5} destination (0, 0)
    // takes source (2, 3). A zero width or height covers nothing, since rx >= 0 already fails rx <
    // 0.
    if (rx < 0 || ry < 0 || rx >= p.width || ry >= p.height || rx >= sw || ry >= sh) return false;
    *sx = static_cast<int>(rx);
    *sy = static_cast<int>(ry);
    return true;
}

using PixelOp = std::uint32_t (*)(std::uint32_t dst, std::uint32_t src);

// Copy and blend share this check, as they must place and clip alike. They differ only in the call
// made and in the value expected at a covered pixel.
void CheckPlacement(bool blend) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    // The fixed seed makes a failure repeat with the same pixels.
    std::mt19937 rng(5);
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.what);
        auto dst = Image(10, 8), src = Image(6, 5);
        Pattern(dst.Get(), 3);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) Pixel(src.Get(), x, y) = RandomPremultiplied(rng);
        // The old destination is kept row by row, 10 pixels to a row, before the call overwrites
        // it. It supplies the expected value of uncovered pixels and the backdrop for a blend.
        std::vector<std::uint32_t> before;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) before.push_back(Pixel(dst.Get(), x, y));
        const HRESULT hr = blend ? proc->Blend(dst.Get(), src.Get(), p.left, p.top, p.width, p.height, 0, 0)
                                 : proc->Copy(dst.Get(), src.Get(), p.left, p.top, p.width, p.height, 0);
        // Success is also required of rectangles that end up empty or wholly outside: having
        // nothing to draw is not an error.
        ASSERT_EQ(hr, S_OK);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                int sx = 0, sy = 0;
                std::uint32_t expected = before[y * 10 + x];
                if (Covered(p, x, y, 6, 5, &sx, &sy)) {
                    const std::uint32_t s = Pixel(src.Get(), sx, sy);
                    // The blend expectation uses the library's own pixel function, so this test
                    // proves placement and clipping, not the arithmetic, which the kernel tests
                    // compare with the real-number formula.
                    expected = blend ? moxrt::BlendPixel(expected, s) : s;
                }
                ASSERT_EQ(Pixel(dst.Get(), x, y), expected) << "at " << x << "," << y;
            }
    }
}

TEST(ImageProc, CopyPlacesTheSourceTopLeftAndClipsToImagesAndRectangle) { CheckPlacement(false); }

TEST(ImageProc, BlendPlacesAndClipsLikeCopy) { CheckPlacement(true); }

// The expected values follow from source + destination * (255 - source alpha) / 255.
// Half-transparent black over white leaves 255 * 127 / 255 = 127 (0x7F) in each colour, while
// alpha becomes 128 + 127 = 255. Over an empty destination the source comes out unchanged.
TEST(ImageProc, BlendOfOpaqueAndTransparentSources) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    const struct {
        std::uint32_t dst, src, expected;
    } cases[] = {
        {0xFF112233u, 0xFFAABBCCu, 0xFFAABBCCu},
        {0xFF112233u, 0x00000000u, 0xFF112233u},
        {0xFFFFFFFFu, 0x80000000u, 0xFF7F7F7Fu},
        {0x00000000u, 0x80402010u, 0x80402010u},
    };
    for (const auto& c : cases) {
        auto dst = Image(1, 1), src = Image(1, 1);
        Pixel(dst.Get(), 0, 0) = c.dst;
        Pixel(src.Get(), 0, 0) = c.src;
        ASSERT_EQ(proc->Blend(dst.Get(), src.Get(), 0, 0, 1, 1, 0, 0), S_OK);
        EXPECT_EQ(Pixel(dst.Get(), 0, 0), c.expected) << std::hex << c.dst << " " << c.src;
    }
}

TEST(ImageProc, CopyOntoItselfReadsThePictureAsItWas) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    // The offsets shift the picture down-right, up-left, right and up. No single walking order
    // suits them all: going top to bottom with {1, 1} would write (1, 1) before it is read as the
    // source of (2, 2), smearing the picture.
    for (auto [dx, dy] : {std::pair{1, 1}, {-1, -2}, {3, 0}, {0, -1}}) {
        auto image = Image(9, 7), snapshot = Image(9, 7);
        Pattern(image.Get(), 11);
        // The snapshot has to be taken before the self-copy, which destroys the original pixels.
        snapshot->CopyFrom(image.Get());
        ASSERT_EQ(proc->Copy(image.Get(), image.Get(), dx, dy, 9, 7, 0), S_OK);
        auto expected = Image(9, 7);
        expected->CopyFrom(snapshot.Get());
        // The same copy made between two separate images cannot overlap, so its result is what the
        // in-place copy must equal, including the border pixels that the shifted picture leaves
        // untouched.
        proc->Copy(expected.Get(), snapshot.Get(), dx, dy, 9, 7, 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(Pixel(image.Get(), x, y), Pixel(expected.Get(), x, y)) << dx << "," << dy;
    }
}

TEST(ImageProc, FillRectClipsToTheImage) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    const Placement cases[] = {
        {1, 1, 2, 2, "inside"},
        {-3, -3, 5, 5, "over the top-left"},
        {3, 2, 50, 50, "over the bottom-right"},
        {-10, -10, 100, 100, "over everything"},
        {2, 2, 0, 3, "zero width"},
        {5, 5, 2, 2, "outside"},
    };
    for (const Placement& p : cases) {
        auto image = Image(5, 4);
        ASSERT_EQ(proc->FillRect(image.Get(), p.left, p.top, p.width, p.height, 0xFF00FF00u), S_OK) << p.what;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // With left = -3 and width = 5, columns 0 and 1 are inside (offsets 3 and 4) and
                // column 2 is not (offset 5). Pixels outside are expected to be 0, so the test
                // also relies on a new image starting out cleared.
                const bool inside = x >= p.left && y >= p.top && x - p.left < p.width && y - p.top < p.height;
                ASSERT_EQ(Pixel(image.Get(), x, y), inside ? 0xFF00FF00u : 0u) << p.what << " at " << x << "," << y;
            }
    }
}

TEST(ImageProc, ScaleFillsTheWholeDestination) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    auto src = Image(2, 1), dst = Image(4, 2);
    Pixel(src.Get(), 0, 0) = 0xFF000000u;
    Pixel(src.Get(), 1, 0) = 0xFFFFFFFFu;
    ASSERT_EQ(proc->Scale(dst.Get(), src.Get()), S_OK);
    // Centres at -0.25, 0.25, 0.75, 1.25 of the source: black, a quarter, three quarters, white.
    const std::uint32_t expected[] = {0xFF000000u, 0xFF404040u, 0xFFBFBFBFu, 0xFFFFFFFFu};
    // A quarter of 255 is 63.75, rounded to 0x40, and three quarters is 191.25, rounded to 0xBF.
    // The source has a single row, so both destination rows must hold the same values.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(dst.Get(), x, y), expected[x]) << x << "," << y;

    // At equal sizes each pixel centre maps onto itself, so scaling must reproduce the pixels
    // exactly. Source and destination may also be the same image.
    auto same = Image(4, 2);
    Pattern(dst.Get(), 2);
    ASSERT_EQ(proc->Scale(same.Get(), dst.Get()), S_OK);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(same.Get(), x, 1), Pixel(dst.Get(), x, 1));
    EXPECT_EQ(proc->Scale(same.Get(), same.Get()), S_OK);
}

// Null images give E_POINTER and negative sizes E_INVALIDARG. A zero size is no error, as the
// placement table shows.
TEST(ImageProc, RefusesNullImagesAndNegativeSizes) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    auto image = Image(4, 4);
    EXPECT_EQ(proc->Copy(nullptr, image.Get(), 0, 0, 1, 1, 0), E_POINTER);
    EXPECT_EQ(proc->Copy(image.Get(), nullptr, 0, 0, 1, 1, 0), E_POINTER);
    EXPECT_EQ(proc->Blend(nullptr, image.Get(), 0, 0, 1, 1, 0, 0), E_POINTER);
    EXPECT_EQ(proc->FillRect(nullptr, 0, 0, 1, 1, 0), E_POINTER);
    EXPECT_EQ(proc->Scale(image.Get(), nullptr), E_POINTER);
    EXPECT_EQ(proc->Copy(image.Get(), image.Get(), 0, 0, -1, 1, 0), E_INVALIDARG);
    EXPECT_EQ(proc->Blend(image.Get(), image.Get(), 0, 0, 1, -1, 0, 0), E_INVALIDARG);
    EXPECT_EQ(proc->FillRect(image.Get(), 0, 0, -2, 2, 0), E_INVALIDARG);
    EXPECT_EQ(proc->Reserved3(), E_NOTIMPL);
}

// An image as a host might make it: tightly packed rows, any format code.
class HostImage final : public IMoxImage {
public:
    HostImage(std::int32_t width, std::int32_t height, std::uint32_t format)
        : m_width(width), m_height(height), m_format(format), m_pixels(static_cast<std::size_t>(width) * height) {}
    // No other interface is offered, so the processor has to manage with the IMoxImage methods
    // alone. The reference counts are constants because the test holds the object on its stack.
    HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    std::uint32_t GetFormat() override { return m_format; }
    HRESULT Fill(std::uint32_t color) override { return std::fill(m_pixels.begin(), m_pixels.end(), color), S_OK; }
    std::int32_t GetWidth() override { return m_width; }
    std::int32_t GetHeight() override { return m_height; }
    // Rows follow each other without padding. A 7-pixel row takes 28 bytes, so rows cannot all
    // start on a 16-byte boundary, and code working on them must use this stride and not assume
    // aligned rows.
    std::int32_t GetStride() override { return m_width * 4; }
    std::uint8_t* GetBits() override { return reinterpret_cast<std::uint8_t*>(m_pixels.data()); }
    HRESULT Resize(std::int32_t, std::int32_t) override { return E_NOTIMPL; }
    std::uint32_t GetByteSize() override { return static_cast<std::uint32_t>(m_pixels.size() * 4); }
    HRESULT CopyFrom(IMoxImage*) override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT SetBlendFlag(std::int32_t) override { return S_OK; }
    std::int32_t GetBlendFlag() override { return 0; }
    std::uint32_t At(int x, int y) const { return m_pixels[static_cast<std::size_t>(y) * m_width + x]; }

private:
    std::int32_t m_width, m_height;
    std::uint32_t m_format;
    std::vector<std::uint32_t> m_pixels;
};

TEST(ImageProc, WorksOnHostImagesOfAnyStrideAndRefusesOtherFormats) {
    auto proc = Make<IMoxImageProc>(CLSID_MoxImageProc, IID_IMoxImageProc);
    HostImage host(7, 3, MoxPixelFormat::kBGRA);
    auto source = Image(7, 3);
    Pattern(source.Get(), 8);
    ASSERT_EQ(proc->Copy(&host, source.Get(), 0, 0, 7, 3, 0), S_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(host.At(x, y), Pixel(source.Get(), x, y));

    // The buffer is as large as a BGRA one, so only the format code can cause the refusal. The
    // code is tried as the destination of a copy and a scale and as the source of a blend.
    HostImage other(7, 3, 0x34325659u);  // a planar format code
    EXPECT_EQ(proc->Copy(&other, source.Get(), 0, 0, 7, 3, 0), E_INVALIDARG);
    EXPECT_EQ(proc->Blend(source.Get(), &other, 0, 0, 7, 3, 0, 0), E_INVALIDARG);
    EXPECT_EQ(proc->Scale(&other, source.Get()), E_INVALIDARG);
}

}  // namespace
