// Rotation facts from FFmpeg's display matrices; the reader's upright rule.
#include "media/PictureGeometry.h"
#include <cmath>
#include <cstring>
extern "C" {
#include <libavutil/display.h>
}

#include "mox/MoxKeys.h"

namespace moxrt::media {

// Null props, or a key that cannot be read, leaves that setting at the struct's own default.
PictureSettings ReadPictureSettings(IMoxProperties* props) {
    PictureSettings s;
    std::int32_t v = 1;
    if (props && SUCCEEDED(props->GetInt(MoxKey::Source::kSource_AutoRotate, &v))) s.autoRotate = v != 0;
    v = 0;
    if (props && SUCCEEDED(props->GetInt(MoxKey::Source::kSource_Deinterlace, &v))) s.deinterlace = v != 0;
    return s;
}

std::int32_t RotationOfMatrix(const std::uint8_t* matrix, std::size_t bytes) {
    if (!matrix || bytes < 9 * sizeof(std::int32_t)) return 0;
    std::int32_t m[9];
    // The copy avoids reading int32 values through a byte pointer whose alignment is not known
    // here.
    std::memcpy(m, matrix, sizeof m);
    double counterClockwise = av_display_rotation_get(m);  // NaN for a degenerate matrix
    if (!std::isfinite(counterClockwise)) return 0;
    // FFmpeg's angle is counterclockwise; negating it makes it clockwise, and the return brings it
    // into 0..359. An angle of 90 becomes -90, then 270.
    auto degrees = static_cast<std::int32_t>(std::lround(-counterClockwise)) % 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

std::int32_t StreamRotation(const AVStream* st) {
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return RotationOfMatrix(data, size);
}

std::int32_t FrameRotation(const AVFrame* frame) {
    const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    return sd ? RotationOfMatrix(sd->data, sd->size) : 0;
}

// Counts clockwise quarter turns: 270 gives 3, while 45 gives 0 because it is not a whole quarter
// turn. Input in 0..359, as RotationOfMatrix returns, keeps the result in 0..3.
int QuarterTurns(std::int32_t rotation, const PictureSettings& settings) {
    if (!settings.autoRotate || rotation % 90 != 0) return 0;
    return (rotation / 90) % 4;
}

bool AttachStreamRotation(const AVStream* st, AVFrame* frame) {
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A matrix the frame already carries wins over the stream's, and having nothing to attach
    // counts as success; false means only that the side data could not be added.
    if (!data || av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX)) return true;
    AVFrameSideData* sd = av_frame_new_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX, size);
    if (!sd) return false;
    std::memcpy(sd->data, data, size);
    return true;
}

}  // namespace moxrt::media
