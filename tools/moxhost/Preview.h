// What the timeline commands (filmstrip, waveform, sheet) share: the platform's preview
// object open on a file, and the labels of pictures in clock time or the file's timecode.
#pragma once
#include <cstdint>
#include <string>
extern "C" {
#include <libavutil/timecode.h>
}
#include "mox/IMoxPreview.h"
#include "mox/MoxPtr.h"
#include "mox/MoxTypes.h"

struct IMoxProperties;

namespace moxhost {

/// A preview object open on path; null with the reason in *error.
CMoxComPtr<IMoxPreview> OpenPreview(const std::string& path, std::string* error);
/// The preview's last error text.
std::string PreviewError(IMoxPreview* preview);

/// "HH:MM:SS.mmm" of a time in 100 ns.
std::string ClockText(std::int64_t time);

/// The file's start timecode: the source's Source.kSource_Timecode when published, else
/// read through a preview object of path; empty when the file has none.
std::string StartTimecode(IMoxProperties* source, const std::string& path);

/// Frame labels: the start timecode counted on by frames when there is a usable one,
/// else the frame's clock time.
class FrameLabels {
public:
    FrameLabels(const std::string& startTimecode, const MoxRational& rate);
    std::string Of(std::int32_t frame) const;
    bool InTimecode() const { return m_bTimecode; }

private:
    double m_fps;
    bool m_bTimecode = false;
    AVTimecode m_tc{};
};

}  // namespace moxhost
