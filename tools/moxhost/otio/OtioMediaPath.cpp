// file:// URLs as editors on every platform write them: file:///home/a.mov,
// file:/home/a.mov, file://localhost/D%3a/media/x.mov, file:///C:/x.mov.
#include "OtioMediaPath.h"
#include <cctype>
#include "compat/path.h"

namespace moxhost::otio {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// %HH escapes decoded; a stray '%' stays itself. An escaped NUL ends no path well: refused.
bool Unescape(const std::string& text, std::string* out) {
    // out is emptied before text is read, so the two must not be the same string.
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits have to lie inside the text, so "50%" and "a%4" keep their '%'. For "%3a"
        // high is 3 and low is 10, and 3 * 16 + 10 = 58 is the colon.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (text[i] != '%' || low < 0) {
            *out += text[i];
            continue;
        }
        const char c = static_cast<char>(high * 16 + low);
        if (c == '\0') return false;
        *out += c;
        i += 2;
    }
    return true;
}

// prefix has to be lower case, since only text is folded.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// "scheme:" of two characters or more; "C:" is a drive.
std::string SchemeOf(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    const bool scheme = i >= 2 && i < text.size() && text[i] == ':' &&
                        std::isalpha(static_cast<unsigned char>(text[0]));
    return scheme ? text.substr(0, i) : std::string();
}

bool IsShare(const std::string& text) {
    return text.size() >= 2 && (text[0] == '/' || text[0] == '\\') && (text[1] == '/' || text[1] == '\\');
}

// "/D:/x" of a file URL is the drive path "D:/x".
std::string WithoutSlashBeforeDrive(const std::string& path) {
    const bool drive = path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
                       (path[2] == ':' || path[2] == '|');
    if (!drive) return path;
    std::string out = path.substr(1);
    out[1] = ':';
    return out;
}

// The path of a file URL (the text after "file:"), or "" with *error.
bool FileUrlPath(const std::string& target, std::string* path, std::string* error) {
    std::string rest = target.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const std::size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
            *error = "is on another machine (host \"" + host + "\"): only local files are read";
            return false;
        }
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // Decoding comes before the drive and share tests because escapes can spell a colon or a
    // slash: "/%2Fserver/x" shows itself as a share only once decoded.
    if (!Unescape(rest, path)) {
        *error = "holds an escaped NUL";
        return false;
    }
    *path = WithoutSlashBeforeDrive(*path);
    if (IsShare(*path)) {
        *error = "is a network share: only local files are read";
        return false;
    }
    return true;
}

bool IsAbsolute(const std::string& path) {
    const bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    return drive || (!path.empty() && (path[0] == '/' || path[0] == '\\'));
}

}  // namespace

bool LocalPathOf(const std::string& target, const std::string& folder, std::string* path, std::string* error) {
    // This test comes first, as SchemeOf would have "file" refused like any other scheme. Only
    // this branch decodes escapes; in a plain path "%20" stays three characters.
    if (StartsWithNoCase(target, "file:")) {
        if (!FileUrlPath(target, path, error)) return false;
    } else if (IsShare(target)) {
        *error = "is a network share: only local files are read";
        return false;
    } else if (const std::string scheme = SchemeOf(target); !scheme.empty()) {
        *error = "is a URL of scheme \"" + scheme + ":\": only local files and file:// URLs are read";
        return false;
    } else {
        *path = target;
    }
    if (path->empty()) {
        *error = "names no file";
        return false;
    }
    if (!IsAbsolute(*path)) *path = compat::Utf8FromPath(compat::PathFromUtf8(folder) / compat::PathFromUtf8(*path));
    return true;
}

std::string FileNameOf(const std::string& target) {
    std::string text = target;
    if (StartsWithNoCase(target, "file:")) Unescape(target, &text);
    // Cutting after decoding means that an escaped slash separates folders too. Both kinds of
    // slash count on every platform, and a target ending in one gives an empty name.
    const std::size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace moxhost::otio
