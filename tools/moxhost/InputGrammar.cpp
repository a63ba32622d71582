// Input texts: the parts are cut from the end (the trim first, so that a timecode's colons
// are never taken for the level), each only when what follows its mark is well formed.
#include "InputGrammar.h"
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include "Options.h"
#include "compat/path.h"

namespace moxhost {
namespace {

// An input text is taken apart from its end: CutTrim removes the points, ParseInput the region,
// and CutNumber the level, cross-fade and position, so what is left is the path. Marks are
// searched only in the file name, and each cut leaves at least one character before it. A
// malformed number or trim stays in the path, but a malformed region is an error. ReadInputList
// feeds each line of a list through the same ParseInput, so both ways of naming inputs follow one
// grammar.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Where the file name starts: the marks of the grammar are looked for only after it.
std::size_t NameStart(const std::string& text) {
    // Both slashes count on every platform, so a mark in a folder name, as in /a@5/clip.mp4, is
    // left alone.
    const std::size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// Cuts "<sep>VALUE" off the end of text when VALUE is a whole number.
bool CutNumber(std::string* text, char sep, std::int64_t* value) {
    const std::size_t at = text->rfind(sep);
    if (at == std::string::npos || at == 0 || at < NameStart(*text)) return false;
    // AllDigits keeps out the sign ParseInteger would accept, and ParseInteger refuses values that
    // overflow. On false the text is unchanged.
    if (!AllDigits(text->substr(at + 1)) || !ParseInteger(text->substr(at + 1), value)) return false;
    text->erase(at);
    return true;
}

bool ParseRegion(const std::string& text, MoxRectF* region) {
    std::istringstream in(text);
    float v[4];
    char comma = 0;
    for (int i = 0; i < 4; ++i)
        if (!(in >> v[i]) || (i < 3 && (!(in >> comma) || comma != ','))) return false;
    // Anything after the fourth number makes the region malformed, even a blank.
    if (!in.eof() && in.peek() != EOF) return false;
    // The small excess over 1 allows for float rounding. 0.25,0,0.75,1 ends exactly at the edge
    // and passes; 0.5,0,0.6,1 reaches 1.1 and is refused.
    if (v[0] < 0 || v[1] < 0 || v[2] <= 0 || v[3] <= 0 || v[0] + v[2] > 1.0001f || v[1] + v[3] > 1.0001f) return false;
    *region = MoxRectF{v[0], v[1], v[2], v[3]};
    return true;
}

// Cuts "~IN" or "~IN~OUT" off the end when the points are well formed.
bool CutTrim(std::string* text, EditClip* clip, std::string* error) {
    const std::size_t start = NameStart(*text);
    const std::size_t last = text->rfind('~');
    if (last == std::string::npos || last == 0 || last < start) return true;
    EditPoint first, second;
    // True without a cut: the "~" then belongs to the file name.
    if (!ParsePoint(text->substr(last + 1), &second)) return true;
    const std::size_t before = last > start ? text->rfind('~', last - 1) : std::string::npos;
    // In clip.mp4~10~20 the marks are at 8 and 11, so the in point is the two characters from 9,
    // "10", and the text is cut at 8.
    if (before != std::string::npos && before > 0 && before >= start &&
        ParsePoint(text->substr(before + 1, last - before - 1), &first)) {
        clip->inPoint = first;
        clip->outPoint = second;
        text->erase(before);
    } else {
        // Only the last part is a point, so it is the in point: take~one~30 leaves the path
        // take~one.
        clip->inPoint = second;
        text->erase(last);
    }
    if (text->empty()) return *error = "empty input path", false;
    return true;
}

// "\r" is among the blanks because the list is read in binary mode, which keeps the one of a CRLF
// line end.
std::string Trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// A comment starts at a "#" that begins the line or follows a blank.
std::string WithoutComment(const std::string& line) {
    // The blank before "#" is what tells a comment from a region: clip.mp4#0,0,1,1 passes through
    // whole.
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(compat::PathFromUtf8(path), ignored);
}

}  // namespace

bool ParsePoint(const std::string& text, EditPoint* point) {
    if (AllDigits(text)) {
        std::int64_t value = 0;
        if (!ParseInteger(text, &value)) return false;
        point->unit = EditPoint::Unit::kFrames;
        point->frames = value;
        return true;
    }
    if (text.size() >= 2 && text.back() == 's') {
        const std::string number = text.substr(0, text.size() - 1);
        const std::size_t dot = number.find('.');
        const std::string whole = number.substr(0, dot);
        const std::string part = dot == std::string::npos ? "0" : number.substr(dot + 1);
        // Digits are needed on both sides of a dot, so ".5s" and "4.s" are refused; "4s" passes
        // with "0" standing in for the part.
        if (!AllDigits(whole) || !AllDigits(part) || whole.size() > 9) return false;
        point->unit = EditPoint::Unit::kSeconds;
        point->seconds = std::strtod(number.c_str(), nullptr);
        return std::isfinite(point->seconds);
    }
    // HH:MM:SS:FF or HH:MM:SS;FF
    if (text.size() < 11 || text.size() > 12) return false;
    for (std::size_t i : {2u, 5u})
        if (text[i] != ':') return false;
    if (text[8] != ':' && text[8] != ';') return false;
    if (!AllDigits(text.substr(0, 2)) || !AllDigits(text.substr(3, 2)) || !AllDigits(text.substr(6, 2)) ||
        !AllDigits(text.substr(9)))
        return false;
    point->unit = EditPoint::Unit::kTimecode;
    // Only the shape has been checked; the text is kept as written, since no frame rate is known
    // here.
    point->timecode = text;
    return true;
}

bool ParseInput(const std::string& text, EditClip* clip, std::string* error) {
    *clip = EditClip{};
    // follows holds until an "@" is found and fit until a region is found.
    clip->follows = true;
    clip->fit = true;
    if (Exists(text)) return clip->path = text, true;
    std::string rest = text;
    if (!CutTrim(&rest, clip, error)) return *error += " in '" + text + "'", false;
    const std::size_t hash = rest.rfind('#');
    if (hash != std::string::npos && hash > 0 && hash >= NameStart(rest)) {
        if (!ParseRegion(rest.substr(hash + 1), &clip->region))
            return *error = "bad region in '" + text + "' (left,top,width,height as fractions inside 0..1)", false;
        clip->hasRegion = true;
        clip->fit = false;
        rest.erase(hash);
    }
    std::int64_t level = 1, position = 0, cross = 0;
    // The cuts must run in the reverse of the written order. From a.mp4@120%10:2 this takes level
    // 2, then come cross-fade 10 and position 120; a mark still followed by another one would not
    // end in a whole number.
    if (CutNumber(&rest, ':', &level) && (level < 1 || level > kMaxLevel))
        return *error = "level in '" + text + "' must be from 1 to " + std::to_string(kMaxLevel), false;
    if (CutNumber(&rest, '%', &cross) && cross > 100000)
        return *error = "cross-fade in '" + text + "' must be from 0 to 100000 frames", false;
    if (CutNumber(&rest, '@', &position)) {
        if (position > 10000000) return *error = "position in '" + text + "' must be from 0 to 10000000", false;
        // Even "@0" clears this, so a clip placed at 0 differs from one without a position.
        clip->follows = false;
    }
    clip->level = static_cast<std::int32_t>(level);
    clip->position = position;
    clip->crossIn = cross;
    clip->path = rest;
    return !rest.empty() || (*error = "empty input path in '" + text + "'", false);
}

bool ReadInputList(const std::string& path, EditPlan* plan, std::string* error) {
    std::ifstream in(compat::PathFromUtf8(path), std::ios::binary);
    if (!in) return *error = "cannot read the input list " + path, false;
    const std::filesystem::path folder = compat::PathFromUtf8(path).parent_path();
    std::string line;
    // The count moves on for skipped lines too, so messages give the line's true place in the
    // file.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = Trimmed(WithoutComment(line));
        if (text.empty()) continue;
        std::string where = text;
        const std::filesystem::path named = compat::PathFromUtf8(text);
        // The folder is put in front of the whole text, marks included. Its own marks do no harm,
        // as they lie before the file name.
        if (named.is_relative()) where = compat::Utf8FromPath(folder / named);
        EditClip clip;
        if (!ParseInput(where, &clip, error))
            return *error = path + " line " + std::to_string(number) + ": " + *error, false;
        if (clip.name.empty()) clip.name = path + " line " + std::to_string(number);
        // Clips are added as they are read, so after a bad line the plan still holds those of the
        // lines before it.
        plan->clips.push_back(std::move(clip));
    }
    return true;
}

}  // namespace moxhost
