// Selecting and ordering the stills of a timelapse folder. Names from the file list are
// confined to the folder: absolute names and names that resolve outside it are refused.
#include "media/TimelapseList.h"
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include "compat/path.h"
#include "compat/registry.h"
#include "compat/text.h"
#include "media/AvUtil.h"
#include "mox/IMoxProperties.h"
#include "mox/MoxKeys.h"
#include "mox/MoxResults.h"

namespace fs = std::filesystem;

namespace moxrt::media {
namespace {

// Turns a folder and a property set into the ordered paths of a timelapse's stills.
// ReadTimelapseSettings limits the cache size and ignores unusable rates and sizes;
// ListTimelapseFiles then resolves the folder and takes one of two routes. A list with visible
// text wins and keeps its own order and duplicates; otherwise the folder itself, without
// subfolders, is filtered by extension and sorted. No state is kept between calls.
const char* const kDefaultTypes = "jpg;jpeg;png;bmp;tif;tiff;webp;gif";

std::wstring ReadText(IMoxProperties* props, const wchar_t* key) {
    for (std::uint32_t size = 4096; size <= (1u << 22); size *= 4) {
        std::wstring buffer(size, L'\0');
        if (FAILED(props->GetString(key, buffer.data(), size))) return {};
        std::size_t len = std::wcslen(buffer.c_str());
        // A text that fills the buffer may have been cut, so it is read again into one four times
        // larger, up to 4194304 characters; a text too long even for that gives an empty string.
        if (len + 1 < size) return buffer.substr(0, len);
    }
    return {};
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::vector<std::string> Split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = std::min(text.find_first_of(separators, pos), text.size());
        std::size_t b = text.find_first_not_of(" \t\r", pos),
                    e = text.find_last_not_of(" \t\r", end == 0 ? 0 : end - 1);
        // In a blank piece the search for b can run on into the next piece and the one for e back
        // into the previous, so both are checked against this piece; blank pieces are dropped. "
        // a.jpg \r\n\nb.jpg" split at newlines gives "a.jpg" and "b.jpg".
        if (b != std::string::npos && b < end && e != std::string::npos && e >= b)
            parts.push_back(text.substr(b, e - b + 1));
        pos = end + 1;
    }
    return parts;
}

std::vector<std::string> Extensions(const std::wstring& imageType) {
    std::string text = imageType.empty() ? kDefaultTypes : compat::ToUtf8(imageType);
    std::vector<std::string> exts;
    for (std::string e : Split(text, ";, ")) {
        // Patterns are accepted as well as bare extensions: "*.JPG; png" becomes ".jpg" and
        // ".png", the form path::extension() gives. An entry of only stars and dots is dropped.
        e.erase(0, e.find_first_not_of("*."));
        if (!e.empty()) exts.push_back(Lower(e).insert(0, 1, '.'));
    }
    return exts;
}

// Resolves links and ".." before comparing, so a link inside the folder that leads out is refused
// too. The folder must already be canonical, or the two paths would not share a prefix.
bool Inside(const fs::path& folder, const fs::path& candidate) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(candidate, ec);
    if (ec) return false;
    auto rel = real.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}

HRESULT FromList(const fs::path& folder, const std::wstring& list, std::vector<std::string>* files,
                 std::string* message) {
    for (const std::string& name : Split(compat::ToUtf8(list), "\n")) {
        const fs::path rel = compat::PathFromUtf8(name);
        std::error_code ec;
        // On Windows "C:a.jpg" has a drive yet is not absolute, and joining it could discard the
        // folder, hence the separate root name test. One refused or missing name fails the whole
        // list, with earlier names already in files.
        if (rel.is_absolute() || rel.has_root_name() || !Inside(folder, folder / rel)) {
            *message = "a listed name lies outside the folder: " + name;
            return E_ACCESSDENIED;
        }
        if (!fs::is_regular_file(folder / rel, ec)) {
            *message = "a listed file is missing: " + name;
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        files->push_back(compat::Utf8FromPath(folder / rel));
    }
    return S_OK;
}

HRESULT FromFolder(const fs::path& folder, const TimelapseSettings& s, std::vector<std::string>* files,
                   std::string* message) {
    std::vector<std::string> exts = Extensions(s.imageType);
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // An error on a single entry does not end the walk: increment(ec) overwrites it, so after
        // the loop ec tells only whether opening or advancing the directory failed.
        if (!it->is_regular_file(ec)) continue;
        std::string ext = Lower(compat::Utf8FromPath(it->path().extension()));
        if (std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
        // In any mode but 1 every entry gets the same time, which leaves the order to NaturalLess;
        // in mode 1 the name still decides between equal times.
        found.emplace_back(s.sequenceMode == 1 ? it->last_write_time(ec) : fs::file_time_type{},
                           compat::Utf8FromPath(it->path().filename()));
    }
    if (ec) {
        *message = "cannot read the folder: " + ec.message();
        return E_ACCESSDENIED;
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : NaturalLess(a.second, b.second);
    });
    for (const auto& f : found) files->push_back(compat::Utf8FromPath(folder / compat::PathFromUtf8(f.second)));
    return S_OK;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text, so no run is too long to compare. "img2" against "img10" is 1 digit
            // against 2; "007" and "7" tie here and the comparison goes on.
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ie;
            j = je;
            continue;
        }
        int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    return a < b;  // same up to case and leading zeros: a stable, total order
}

TimelapseSettings ReadTimelapseSettings(IMoxProperties* props) {
    TimelapseSettings s;
    if (!props) return s;
    namespace T = MoxKey::Timelapse;
    s.fileList = ReadText(props, T::kFileList);
    s.imageType = ReadText(props, T::kImageType);
    std::int32_t v = 0;
    if (SUCCEEDED(props->GetInt(T::kSequenceMode, &v))) s.sequenceMode = v;
    if (SUCCEEDED(props->GetInt(T::kCache, &v))) s.cache = v;
    MoxRational rate{};
    if (SUCCEEDED(props->GetRational(T::kFramerate, &rate)) && rate.num > 0 && rate.den > 0) s.framerate = rate;
    MoxSize size{};
    if (SUCCEEDED(props->GetSize(T::kSize, &size)) && size.cx >= 0 && size.cy >= 0) s.size = size;
    // TimelapseImages needs at least 1: it uses this value as the upper bound of a clamp from 1,
    // and evicts from the back of its list once the count is reached. It may lower the value
    // further: 1920x1080 stills take 8294400 bytes each, so 512 MiB holds 64 of them.
    s.cache = std::clamp(s.cache, 1, 1024);
    return s;
}

HRESULT ListTimelapseFiles(const std::string& folder, const TimelapseSettings& settings,
                           std::vector<std::string>* files, std::string* message) {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(compat::PathFromUtf8(folder), ec);
    // weakly_canonical also succeeds for a path that does not exist, so the directory test is what
    // catches a missing folder.
    if (ec || !fs::is_directory(root, ec)) {
        *message = "not a folder";
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    files->clear();
    // With a list in use, imageType and sequenceMode have no effect.
    bool listed = settings.fileList.find_first_not_of(L" \t\r\n") != std::wstring::npos;
    HRESULT hr = listed ? FromList(root, settings.fileList, files, message)
                        : FromFolder(root, settings, files, message);
    if (SUCCEEDED(hr) && files->empty()) {
        *message = "no images in the folder";
        hr = MOX_E_MEDIA;
    }
    return hr;
}

}  // namespace moxrt::media
