// The preview object through the class table, and picture labels in clock time or in
// the file's timecode (drop-frame counting by libavutil's timecode rules).
#include "Preview.h"
#include <cstdio>
#include <vector>
#include "Component.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"

namespace moxhost {

CMoxComPtr<IMoxPreview> OpenPreview(const std::string& path, std::string* error) {
    CMoxComPtr<IMoxPreview> preview;
    if (FAILED(CreateObject(CLSID_MoxPreview, IID_IMoxPreview, preview.OutVoid())) || !preview) {
        *error = "the platform has no preview object";
        return {};
    }
    if (FAILED(preview->Open(Wide(path).c_str()))) {
        *error = PreviewError(preview.Get());
        return {};
    }
    return preview;
}

std::string PreviewError(IMoxPreview* preview) {
    // The zeroed buffer reads as an empty string if the call writes nothing.
    std::vector<wchar_t> text(1024, L'\0');
    preview->GetLastErrorText(text.data(), static_cast<std::uint32_t>(text.size()));
    return Narrow(text.data());
}

std::string ClockText(std::int64_t time) {
    // Units of 100 ns are cut, not rounded, to milliseconds: 37230050000 becomes 3723005 ms, shown
    // as 01:02:03.005. Hours do not wrap at 24.
    const std::int64_t ms = time / 10000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::string StartTimecode(IMoxProperties* source, const std::string& path) {
    wchar_t text[64] = {};
    if (source && SUCCEEDED(source->GetString(MoxKey::Source::kSource_Timecode, text, 64)) && text[0])
        return Narrow(text);
    // The reason is dropped: a file the preview cannot open simply has no start timecode here.
    std::string error;
    CMoxComPtr<IMoxPreview> preview = OpenPreview(path, &error);
    // Only S_OK counts, so another success code such as S_FALSE also gives empty text.
    return preview && preview->GetTimecode(text, 64) == S_OK ? Narrow(text) : std::string();
}

FrameLabels::FrameLabels(const std::string& startTimecode, const MoxRational& rate) : m_fps(MoxFps(rate)) {
    // AVRational holds ints, so a larger rate must be turned away before the casts. Returning here
    // leaves the labels in clock time.
    if (startTimecode.empty() || rate.num <= 0 || rate.den <= 0 || rate.num > INT32_MAX || rate.den > INT32_MAX) return;
    m_bTimecode = av_timecode_init_from_string(&m_tc, av_make_q(static_cast<int>(rate.num), static_cast<int>(rate.den)),
                                               startTimecode.c_str(), nullptr) >= 0;
}

// At 25 frames per second with a start of "01:00:00:00", frame 30 is labelled "01:00:01:05". The
// local buffer is copied into the returned string before it goes away.
std::string FrameLabels::Of(std::int32_t frame) const {
    if (!m_bTimecode) return ClockText(FrameNumberToPTS(frame, m_fps));
    char text[AV_TIMECODE_STR_SIZE];
    return av_timecode_make_string(&m_tc, text, frame);
}

}  // namespace moxhost
