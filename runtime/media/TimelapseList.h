// The still images of a timelapse folder: the reader's timelapse settings, and the
// ordered list of files they select.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "compat/windows.h"
#include "media/PictureGeometry.h"
#include "mox/MoxTypes.h"

struct IMoxProperties;

namespace moxrt::media {

struct TimelapseSettings {
    std::wstring fileList;          ///< names, one per line, relative to the folder
    std::int32_t sequenceMode = 0;  ///< 0 by name (natural order), 1 by modification time
    std::wstring imageType;         ///< extensions, "jpg;png"; empty: the common still types
    MoxRational framerate{25, 1};
    MoxSize size{0, 0};       ///< output size; 0x0: the first image's size
    std::int32_t cache = 4;   ///< decoded images kept (at least 1)
    PictureSettings picture;  ///< the reader's own: whether stills are turned upright
};

/// Reads the six settings from a property set (absent or unreadable: the defaults).
TimelapseSettings ReadTimelapseSettings(IMoxProperties* props);

/// Natural name order: digit runs compare by value ("img2" before "img10"), the rest
/// without regard to case.
bool NaturalLess(const std::string& a, const std::string& b);

/// The image files (UTF-8 full paths) the settings select in `folder`, in order. Fails
/// with a message when the folder cannot be read, a listed name is missing or lies
/// outside the folder, or nothing is selected.
HRESULT ListTimelapseFiles(const std::string& folder, const TimelapseSettings& settings,
                           std::vector<std::string>* files, std::string* message);

}  // namespace moxrt::media
