// The file utility: existence and size of a path, and ConvertPath, which turns a path
// as a host writes it into the path to examine on disk (separators unified to '/', a
// leading "~" expanded from HOME, "." and ".." folded).
#include <cstdlib>
#include <filesystem>
#include "compat/path.h"
#include "compat/registry.h"
#include "compat/text.h"
#include "media/AvUtil.h"
#include "mox/IMoxMedia.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuard.h"
#include "mox/MoxGuids.h"

namespace moxrt::media {
namespace {

// Answers questions about paths as a host writes them. FileExists, GetFileSize and ConvertPath all
// pass the path through OnDisk first, so the path ConvertPath returns is the one the other two
// examine. The class declares no fields, and its calls need no order.
class CMoxFileUtil final : public MoxComObject<CMoxFileUtil, IMoxFileUtil> {
public:
    void* Answer(REFIID iid) {
        return IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMoxFileUtil) ? static_cast<IMoxFileUtil*>(this)
                                                                                  : nullptr;
    }

    std::int32_t FileExists(const wchar_t* path) override {
        std::error_code ec;
        // Null gives 0, and so does a failed query, since the error code overload does not throw
        // for it. Directories count as existing.
        return path && std::filesystem::exists(compat::PathFromUtf8(OnDisk(path)), ec) ? 1 : 0;
    }

    HRESULT GetFileSize(const wchar_t* path, std::int64_t* out) override {
        if (!path || !out) return E_POINTER;
        std::error_code ec;
        auto size = std::filesystem::file_size(compat::PathFromUtf8(OnDisk(path)), ec);
        // Every failure of the query gets this one code, whatever its cause, and *out is left as
        // it was.
        if (ec) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *out = static_cast<std::int64_t>(size);
        return S_OK;
    }

    HRESULT ConvertPath(const std::wstring& path, std::wstring* out) override {
        if (!out) return E_POINTER;
        // Only the text is changed, so the path need not exist.
        return MoxGuarded([&] {
            *out = compat::FromUtf8(OnDisk(path.c_str()));
            return S_OK;
        });
    }

private:
    static std::string OnDisk(const wchar_t* path) {
        std::string p = compat::ToUtf8(path);
        // Separators come first so that "~\clips" is also seen as a home path. With HOME=/home/u,
        // "~\clips\..\a.mov" becomes "/home/u/a.mov". A form like "~name/x" is left alone.
        for (char& c : p)
            if (c == '\\') c = '/';
        const char* home = std::getenv("HOME");
        if (home && (p == "~" || p.rfind("~/", 0) == 0)) p = home + p.substr(1);
        if (p.empty()) return p;
        // Folding is purely lexical: ".." removes the name before it without following symbolic
        // links.
        std::string normal = compat::Utf8FromPath(compat::PathFromUtf8(p).lexically_normal());
        // Normalising keeps a trailing slash, so "/clips/" is trimmed to "/clips"; the size test
        // spares the root "/".
        if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
        return normal;
    }
};

}  // namespace
}  // namespace moxrt::media

namespace moxrt {
HRESULT CreateFileUtil(REFIID iid, void** out) { return MoxCreate<media::CMoxFileUtil>(iid, out); }
}  // namespace moxrt
