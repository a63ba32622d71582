// The inputs of `moxhost export` and `moxhost save` as a user writes them:
// PATH[@POSITION][%CROSS][:LEVEL][#REGION][~IN[~OUT]], on the command line or one a line
// in an input list (`--inputs FILE`).
#pragma once
#include <string>
#include "EditPlan.h"

namespace moxhost {

/// The highest level an input may name.
constexpr std::int64_t kMaxLevel = 1000000;

/// Parses one input text into a clip; false with the reason. A text that names an existing
/// file as it stands is that file, whatever it looks like.
bool ParseInput(const std::string& text, EditClip* clip, std::string* error);

/// Parses an in or out point: frames ("120"), seconds ("4.5s") or a timecode
/// ("01:00:04:12", ";" before the frames for drop-frame). False when it is none of them.
bool ParsePoint(const std::string& text, EditPoint* point);

/// Appends the inputs of a list file to the plan: one input a line, blank lines and
/// comments (a "#" that starts a line or follows a blank) skipped, relative paths taken
/// from the list's folder. False with the reason (naming the line).
bool ReadInputList(const std::string& path, EditPlan* plan, std::string* error);

}  // namespace moxhost
