// A parsed JSON document read into the timeline model, every object's schema and every
// time checked: what is not understood is an error naming it, never guessed at.
#pragma once
#include <rapidjson/document.h>
#include <string>
#include "OtioModel.h"

namespace moxhost::otio {

/// Stacks and Tracks nested deeper than this are refused.
constexpr int kMaxNesting = 64;

/// Reads the document's root (a Timeline) into *timeline. False with the cause in *error.
bool ReadTimeline(const rapidjson::Value& root, Timeline* timeline, std::string* error);

}  // namespace moxhost::otio
