// Plain value structures exchanged through the property interfaces.
// Field order and widths are part of the contract.
#pragma once
#include <cstdint>
#include "compat/windows.h"
#include "mox/MoxExport.h"

struct MoxPoint {
    std::int32_t x;
    std::int32_t y;
};
struct MoxPointF {
    float x;
    float y;
};
struct MoxSize {
    std::int32_t cx;
    std::int32_t cy;
};
struct MoxSizeF {
    float cx;
    float cy;
};
/// left, top, width, height (not right and bottom).
struct MoxRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
};
struct MoxRectF {
    float left;
    float top;
    float width;
    float height;
};
/// Inclusive frame range.
struct MoxRange {
    std::int32_t start;
    std::int32_t end;
};
struct MoxRational {
    std::int64_t num;
    std::int64_t den;
};
/// Three components, no alpha.
struct MoxColorF {
    float r;
    float g;
    float b;
};

static_assert(sizeof(MoxRational) == 16 && sizeof(MoxColorF) == 12, "value layout");

/// Bytes with an optional wide extension text. bCopy non-zero: the blob owns pData
/// (allocated with new[]) and frees it. Copies are deep and always own their bytes.
struct MOX_VALUES_API MoxBlob {
    std::uint32_t uDataSize;
    std::uint8_t* pData;
    std::int32_t bCopy;
    wchar_t* pExtend;

    MoxBlob();
    /// copy non-zero: the bytes are copied and owned; zero: only referred to.
    MoxBlob(const std::uint8_t* data, std::uint32_t size, bool copy);
    MoxBlob(const MoxBlob& other);
    MoxBlob& operator=(const MoxBlob& other);
    ~MoxBlob();
    /// Frees what the blob owns and leaves it empty.
    void Reset();
};

/// One recorded mouse event as the mouse-effect object hands it out (little-endian int32s).
struct MoxMouseSample {
    std::int32_t x;         // 0
    std::int32_t y;         // 4
    std::int32_t state;     // 8: 1 = the button was pressed at this sample
    std::int32_t cursor;    // 12: cursor shape (0 arrow, 1 hand)
    std::int32_t buttons;   // 16: buttons held (bit 0 left, bit 1 right)
    std::int32_t reserved;  // 20
    std::int32_t offsetX;   // 24: added to x
    std::int32_t offsetY;   // 28: added to y
};
static_assert(sizeof(MoxMouseSample) == 32, "mouse sample layout");

class CMoxValue;
